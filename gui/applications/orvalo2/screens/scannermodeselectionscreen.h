// The choice of the scan mode for a scan, registered as
// "ScannerModeSelectionScreen": the modes of the store that fit
// "modeCategory" (low 8 bits) and "modeFlags", one check box each under its
// name in the current language, the mode "modeUuid" (else the first one)
// checked and its page shown. Every bar button ("buttons") closes it with
// "button"; "ButtonOk", "ButtonForward" and "ButtonBack" add "modeUuid",
// the checked mode's uuid (0 when no mode fits).
//
// Event-loop thread only.
#pragma once

#include <QList>

#include "operativescreen.h"

class ScrollList;

class ScannerModeSelectionScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit ScannerModeSelectionScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;

    ScrollList *scrollList() const { return m_scrollList; }

private slots:
    void buttonClicked(const QString &id);

private:
    void createButtons(unsigned category, unsigned flags, unsigned selectedUuid);

    QList<quint32> m_uuids;
    ScrollList *m_scrollList = nullptr;
};
