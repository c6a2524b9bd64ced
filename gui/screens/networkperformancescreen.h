// Three dial gauges for the transfer performance: the data rate, the FIFO
// fill level and the file size, from the properties "properties/rate",
// "properties/fifo" and "properties/size". The gauges start from the
// stored values and follow every change of their property while the screen
// is open. "Home" closes only this screen.
//
// A property that is not in the database has the id -1: the first gauge
// whose id is -1 then shows an empty value with its pointer at the minimum.
//
// The value labels show the property texts as plain text.
//
// Event-loop thread only (the database's changed() arrives queued).
#pragma once

#include "operativescreen.h"

class InstrumentWidget;

class NetworkPerformanceScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit NetworkPerformanceScreen(QWidget *parent = nullptr);

    InstrumentWidget *rateGauge() const { return m_rate; }
    InstrumentWidget *fifoGauge() const { return m_fifo; }
    InstrumentWidget *sizeGauge() const { return m_size; }

public slots:
    void on_ButtonHome_clicked();
    void propertyChanged(int id);

private:
    int m_rateId = -1;
    int m_fifoId = -1;
    int m_sizeId = -1;
    InstrumentWidget *m_rate = nullptr;
    InstrumentWidget *m_fifo = nullptr;
    InstrumentWidget *m_size = nullptr;
};
