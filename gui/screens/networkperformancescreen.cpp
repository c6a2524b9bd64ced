#include "networkperformancescreen.h"

#include <algorithm>

#include <QLabel>

#include "contentrealm.h"
#include "gaugeinstrument.h"
#include "instrumentwidget.h"
#include "menubar.h"
#include "propertydatabase.h"
#include "screenmanager.h"

REGISTER_SCREEN(NetworkPerformanceScreen)

namespace {

struct GaugeSetup {
    const char *objectName;
    const char *name;
    QRect geometry; // in the central area, unscaled
    const char *minimum;
    const char *maximum;
    const char *unit;
    const char *normalLow;
    const char *normalHigh;
    const char *criticalLow;
    const char *criticalHigh;
    const char *initial;
};

const GaugeSetup Gauges[3] = {
    {"throughput", QT_TRANSLATE_NOOP("NetworkPerformanceScreen", "Datarate"), QRect(20, 10, 200, 200), "0", "10000",
     "kB/sec", "0", "1540.0", "5400.0", "10000.0", "1000"},
    {"fifofill", QT_TRANSLATE_NOOP("NetworkPerformanceScreen", "FIFO level"), QRect(160, 10, 200, 200), "0", "100", "%",
     "0", "29.0", "30.0", "90.0", "0"},
    {"filesize", QT_TRANSLATE_NOOP("NetworkPerformanceScreen", "File size"), QRect(300, 10, 200, 200), "0", "2048",
     "MB", "0", "0", "0", "0", "0"},
};

// The design places the 200 by 200 gauges 140 pixels apart, so that each
// lies over the right part of the one before, and their labels over each
// other; they also reach below the content area of the small screen. The
// gauges stand side by side instead, as high as the design where the area
// has room, else as high as it allows, each a third of the width, with a
// wide gap between them, so that the range texts at the ends of two gauges
// never read as one ("100 %  0 MB").
QRect gaugeGeometry(int index, const QSize &area)
{
    const int margin = 10;
    const int gap = std::max(margin, area.width() / 12);
    const int width = std::max(1, (area.width() - 2 * margin - 2 * gap) / 3);
    const int side = std::max(1, std::min({Gauges[index].geometry.width(), width, area.height() - 2 * margin}));
    const int top = std::min(Gauges[index].geometry.y(), (area.height() - side) / 2);
    return QRect(margin + index * (width + gap), top, width, side);
}

QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

} // namespace

NetworkPerformanceScreen::NetworkPerformanceScreen(QWidget *parent) : OperativeScreen(parent)
{
    QList<MenuEntry> entries;
    entries.append(MenuEntry(QStringLiteral("ButtonHome"), tr("Home"), QString()));
    menuBar->setButtons(entries);

    InstrumentWidget **gauges[3] = {&m_rate, &m_fifo, &m_size};
    for (int i = 0; i < 3; ++i) {
        auto *gauge = new InstrumentWidget(centralArea);
        gauge->setObjectName(text(Gauges[i].objectName));
        gauge->setGeometry(gaugeGeometry(i, centralArea->size()));
        *gauges[i] = gauge;
    }
    for (int i = 0; i < 3; ++i) {
        const GaugeSetup &setup = Gauges[i];
        InstrumentWidget *gauge = *gauges[i];
        // The gauge's name in the language in force.
        gauge->setName(tr(setup.name));
        gauge->setGraphicObject(new GaugeInstrument(nullptr));
        gauge->setLabelVisibility(true, true, Qt::Horizontal);
        gauge->setValueRange(text(setup.minimum), text(setup.maximum));
        gauge->setMeasurementUnit(text(setup.unit));
        gauge->setRangeNorm_LowValue(text(setup.normalLow));
        gauge->setRangeNorm_HightValue(text(setup.normalHigh));
        gauge->setRangeCrit_LowValue(text(setup.criticalLow));
        gauge->setRangeCrit_HightValue(text(setup.criticalHigh));
        // A property text must not bring markup or load a file.
        if (auto *value = gauge->findChild<QLabel *>(QStringLiteral("label_wert")))
            value->setTextFormat(Qt::PlainText);
        gauge->setValue(text(setup.initial));
    }

    PropertyDatabase *db = PropertyDatabase::getInstance();
    connect(db, &PropertyDatabase::changed, this, &NetworkPerformanceScreen::propertyChanged);
    m_rateId = db->id(QStringLiteral("properties/rate"));
    m_fifoId = db->id(QStringLiteral("properties/fifo"));
    m_sizeId = db->id(QStringLiteral("properties/size"));
    propertyChanged(m_rateId);
    propertyChanged(m_fifoId);
    propertyChanged(m_sizeId);
}

void NetworkPerformanceScreen::propertyChanged(int id)
{
    const GenericValueRecord record = PropertyDatabase::getInstance()->find(id);
    if (id == m_rateId)
        m_rate->setValue(record.value);
    else if (id == m_fifoId)
        m_fifo->setValue(record.value);
    else if (id == m_sizeId)
        m_size->setValue(record.value);
}

void NetworkPerformanceScreen::on_ButtonHome_clicked()
{
    // Home means home here too, not one screen back.
    closeScreensToMarker(QStringLiteral("home"), QVariantMap());
}
