// The network performance screen: three gauges side by side in the content area
// with their texts, starting from the stored property values; a change of
// one of the three properties from another thread arrives queued and moves
// only its gauge, a change of another property moves none; a property that
// is missing; the value labels as plain text; "Home" goes back to the
// screen marked "home", as every other Home button does.
#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>

#include <thread>

#include <QTest>

#include <gtest/gtest.h>

#include "contentrealm.h"
#include "gaugeinstrument.h"
#include "instrumentwidget.h"
#include "menubar.h"
#include "networkperformancescreen.h"
#include "propertydatabase.h"
#include "recordingscreen.h"
#include "screenmanager.h"
#include "screensetup.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

QString label(InstrumentWidget *gauge, const char *name)
{
    auto *l = gauge->findChild<QLabel *>(str(name));
    return l ? l->text() : str("<no label>");
}

QString valueText(InstrumentWidget *gauge)
{
    return label(gauge, "label_wert");
}

// The needle's angle: -230 at the minimum, turned by the dial degrees.
int needleAngle(InstrumentWidget *gauge)
{
    auto *dial = qobject_cast<GaugeInstrument *>(gauge->getGraphicObject());
    return dial ? dial->needle()->angle : 0;
}

int expectedAngle(InstrumentWidget *gauge, float value)
{
    return -230 + int(gauge->scale() * (value - gauge->minimum()));
}

PropertyDatabase *db()
{
    return PropertyDatabase::getInstance();
}

void store(const char *key, const char *value)
{
    GenericValueRecord record = db()->find(str(key));
    if (record.id < 0) {
        record.value = str(value);
        db()->insert(str(key), record);
    } else {
        db()->update(record, str(value));
    }
}

// Changes the property from a thread of its own, as a connector does.
void storeFromThread(const char *key, const char *value)
{
    std::thread writer([key, value] { db()->update(db()->find(str(key)), str(value)); });
    writer.join();
}

RecordingScreenFactory factory;

class NetworkPerformanceScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
        ScreenManager::getInstance()->registerScreen(str("Plain"), &factory);
    }
    void TearDown() override { settle(); }
};

// Runs first: none of the three properties is in the database yet.
TEST_F(NetworkPerformanceScreenTest, MissingPropertiesGoToTheFirstGaugeWithoutId)
{
    NetworkPerformanceScreen screen(nullptr);
    // All three ids are -1: the data rate gauge received the empty text
    // three times; the others keep their initial values.
    EXPECT_EQ(valueText(screen.rateGauge()), QString());
    EXPECT_EQ(needleAngle(screen.rateGauge()), -230);
    EXPECT_EQ(valueText(screen.fifoGauge()), str("0"));
    EXPECT_EQ(valueText(screen.sizeGauge()), str("0"));
}

TEST_F(NetworkPerformanceScreenTest, ThreeGaugesAtTheirPlacesWithTheirTextsStartingFromTheStoredValues)
{
    store("properties/rate", "2500");
    store("properties/fifo", "12");
    store("properties/size", "700");
    settle();
    NetworkPerformanceScreen screen(nullptr);
    EXPECT_STREQ(screen.metaObject()->className(), "NetworkPerformanceScreen");
    auto *central = screen.findChild<ContentRealm *>(str("centralArea"));
    ASSERT_NE(central, nullptr);

    struct Expected {
        InstrumentWidget *gauge;
        const char *object, *name, *unit, *minimum, *maximum, *value;
    };
    const Expected gauges[] = {
        {screen.rateGauge(), "throughput", "Datarate", "kB/sec", "0", "10000", "2500"},
        {screen.fifoGauge(), "fifofill", "FIFO level", "%", "0", "100", "12"},
        {screen.sizeGauge(), "filesize", "File size", "MB", "0", "2048", "700"},
    };
    for (const Expected &e : gauges) {
        SCOPED_TRACE(e.object);
        ASSERT_NE(e.gauge, nullptr);
        EXPECT_EQ(e.gauge->parentWidget(), central);
        EXPECT_EQ(e.gauge->objectName(), str(e.object));
        // Inside the content area, left to right without overlap.
        EXPECT_GE(e.gauge->width(), e.gauge->height());
        EXPECT_TRUE(central->rect().contains(e.gauge->geometry()))
            << e.gauge->geometry().x() << "," << e.gauge->geometry().bottom();
        if (&e != gauges) {
            EXPECT_GT(e.gauge->x(), (&e - 1)->gauge->geometry().right());
        }
        EXPECT_EQ(label(e.gauge, "label_name"), str(e.name));
        EXPECT_EQ(label(e.gauge, "label_wert_einh"), str(e.unit));
        EXPECT_EQ(label(e.gauge, "label_wert_von"), str(e.minimum));
        EXPECT_EQ(label(e.gauge, "label_wert_bis"), str(e.maximum));
        EXPECT_EQ(valueText(e.gauge), str(e.value));
        EXPECT_EQ(needleAngle(e.gauge), expectedAngle(e.gauge, QString::fromLatin1(e.value).toFloat()));
        EXPECT_NE(qobject_cast<GaugeInstrument *>(e.gauge->getGraphicObject()), nullptr);
        auto *value = e.gauge->findChild<QLabel *>(str("label_wert"));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->textFormat(), Qt::PlainText);
    }
    // A later gauge lies above an earlier one.
    const QObjectList children = central->children();
    EXPECT_LT(children.indexOf(screen.rateGauge()), children.indexOf(screen.fifoGauge()));
    EXPECT_LT(children.indexOf(screen.fifoGauge()), children.indexOf(screen.sizeGauge()));

    // One menu-bar button, Home.
    auto *menu = screen.findChild<MenuBar *>(str("menuBar"));
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->button(str("ButtonHome")), nullptr);
    EXPECT_EQ(menu->button(str("ButtonHome"))->text(), str("Home"));
}

// The range texts under the gauges, left to right over all three, stand
// at least two letters apart: "0" and "10000" of one gauge, "100 %" of one
// and "0 MB" of the next never read as one.
TEST_F(NetworkPerformanceScreenTest, TheRangeTextsOfTheGaugesStandClearlyApart)
{
    NetworkPerformanceScreen screen(nullptr);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    auto *central = screen.findChild<ContentRealm *>(str("centralArea"));
    ASSERT_NE(central, nullptr);
    QList<QPair<QRect, QString>> texts;
    int em = 0;
    for (InstrumentWidget *gauge : {screen.rateGauge(), screen.fifoGauge(), screen.sizeGauge()})
        for (const char *name : {"label_wert_von", "label_wert_von_einh", "label_wert_bis", "label_wert_bis_einh"}) {
            auto *label = gauge->findChild<QLabel *>(str(name));
            ASSERT_NE(label, nullptr);
            if (!label->isVisibleTo(central))
                continue;
            const QFontMetrics fm(label->font());
            em = std::max(em, fm.horizontalAdvance(QLatin1Char('M')));
            // The inked width of the text, where its alignment puts it.
            const int inked = fm.horizontalAdvance(label->text());
            QRect r(label->mapTo(central, QPoint(0, 0)), label->size());
            if (label->alignment() & Qt::AlignRight)
                r.setLeft(r.right() - inked);
            else
                r.setWidth(inked);
            texts.append({r, label->text()});
        }
    std::sort(texts.begin(), texts.end(), [](const auto &a, const auto &b) { return a.first.left() < b.first.left(); });
    ASSERT_GE(texts.size(), 6);
    for (qsizetype i = 1; i < texts.size(); ++i) {
        const bool unit = texts.at(i).second == str("kB/sec") || texts.at(i).second == str("%") ||
                          texts.at(i).second == str("MB");
        // A number and its unit belong together; anything else stands apart.
        if (unit)
            continue;
        EXPECT_GE(texts.at(i).first.left() - texts.at(i - 1).first.right(), 2 * em)
            << texts.at(i - 1).second.toStdString() << " | " << texts.at(i).second.toStdString();
    }
}

TEST_F(NetworkPerformanceScreenTest, AChangeFromAnotherThreadMovesOnlyItsGauge)
{
    store("properties/rate", "2500");
    store("properties/fifo", "12");
    store("properties/size", "700");
    store("properties/other", "1");
    settle();
    NetworkPerformanceScreen screen(nullptr);
    const int rateAngle = needleAngle(screen.rateGauge());
    const int sizeAngle = needleAngle(screen.sizeGauge());
    const int fifoAngle = needleAngle(screen.fifoGauge());
    EXPECT_EQ(fifoAngle, expectedAngle(screen.fifoGauge(), 12));

    storeFromThread("properties/fifo", "45");
    // Queued: nothing has moved before the event loop runs.
    EXPECT_EQ(valueText(screen.fifoGauge()), str("12"));
    EXPECT_EQ(needleAngle(screen.fifoGauge()), fifoAngle);
    settle();
    EXPECT_EQ(valueText(screen.fifoGauge()), str("45"));
    EXPECT_EQ(needleAngle(screen.fifoGauge()), expectedAngle(screen.fifoGauge(), 45));
    EXPECT_GT(needleAngle(screen.fifoGauge()), fifoAngle);
    EXPECT_EQ(valueText(screen.rateGauge()), str("2500"));
    EXPECT_EQ(valueText(screen.sizeGauge()), str("700"));
    EXPECT_EQ(needleAngle(screen.rateGauge()), rateAngle);
    EXPECT_EQ(needleAngle(screen.sizeGauge()), sizeAngle);

    const int fifoMoved = needleAngle(screen.fifoGauge());
    storeFromThread("properties/other", "2");
    settle();
    EXPECT_EQ(valueText(screen.fifoGauge()), str("45"));
    EXPECT_EQ(valueText(screen.rateGauge()), str("2500"));
    EXPECT_EQ(valueText(screen.sizeGauge()), str("700"));
    EXPECT_EQ(needleAngle(screen.fifoGauge()), fifoMoved);
    EXPECT_EQ(needleAngle(screen.rateGauge()), rateAngle);
    EXPECT_EQ(needleAngle(screen.sizeGauge()), sizeAngle);

    // Markup stays text.
    storeFromThread("properties/rate", "<img src=\"/etc/passwd\">");
    settle();
    EXPECT_EQ(valueText(screen.rateGauge()), str("<img src=\"/etc/passwd\">"));
    EXPECT_EQ(needleAngle(screen.rateGauge()), -230);
}

TEST_F(NetworkPerformanceScreenTest, HomeGoesBackToTheHomeScreen)
{
    QWidget main;
    main.show();
    ScreenManager *manager = ScreenManager::getInstance();
    manager->init(&main);
    BaseScreen *home = manager->openScreen(str("Plain"), {{str("screenmarkers"), str("home")}});
    BaseScreen *middle = manager->openScreen(home, str("Plain"));
    BaseScreen *gauges = manager->openScreen(middle, str("NetworkPerformanceScreen"));
    ASSERT_NE(qobject_cast<NetworkPerformanceScreen *>(gauges), nullptr);
    auto *menu = gauges->findChild<MenuBar *>(str("menuBar"));
    ASSERT_NE(menu, nullptr);
    QAbstractButton *button = menu->button(str("ButtonHome"));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(manager->getActiveScreen(), home);
    EXPECT_EQ(manager->screens().size(), 1);
    manager->closeScreensToScreen(nullptr);
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
