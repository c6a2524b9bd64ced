// The scanner's alarm screen over the real alarm container and a database
// whose "SystemState" the test sets: which of the states keep it open,
// what "ButtonOk" reads and whether "Einstellungen" is enabled, with and
// without listed alarms, while the state changes, and its OK path
// (closing outside an error state, the recovery action inside one).
#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include "alarmscreenfixture.h"
#include "menubar.h"
#include "scanneralarmscreen.h"
#include "waitfor.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

const BasicAlarmDescriptor Warning(4, 0x230, 1, "Transport warning", 1, 0);

struct Seen {
    bool open = false;
    QString ok;
    bool settings = false;
    QString text;

    bool operator==(const Seen &o) const
    {
        return open == o.open && ok == o.ok && settings == o.settings && text == o.text;
    }
};

void PrintTo(const Seen &s, std::ostream *out)
{
    *out << (s.open ? "open" : "closed") << " ok=\"" << s.ok.toStdString() << "\" settings=" << s.settings << " text=\""
         << s.text.toStdString() << "\"";
}

ScannerAlarmScreen *topMost()
{
    return qobject_cast<ScannerAlarmScreen *>(manager()->getTopMostScreen());
}

QAbstractButton *barButton(BaseScreen *screen, const char *id)
{
    auto *bar = screen->findChild<MenuBar *>(str("menuBar"));
    return bar ? bar->button(str(id)) : nullptr;
}

// What the user sees of the top-most alarm screen; the text only when no
// alarm is listed.
Seen seen()
{
    Seen s;
    ScannerAlarmScreen *screen = topMost();
    if (!screen || !screen->isVisible())
        return s;
    s.open = true;
    QAbstractButton *ok = barButton(screen, "ButtonOk");
    QAbstractButton *settings = barButton(screen, "ButtonSettings");
    s.ok = ok ? ok->text() : str("<none>");
    s.settings = settings && settings->isEnabled() && settings->isVisible();
    if (screen->alarms().isEmpty())
        s.text = screen->getAllLabelTexts(BaseScreen::TEXTS_VISIBLE | BaseScreen::TEXTS_TEXT).join(QLatin1Char('|'));
    return s;
}

class ScannerAlarmScreenTest : public AlarmScreenFixture {
protected:
    static void SetUpTestSuite() { setUpScreens(GUI_TEST_DATA); }
};

const QString Unknown = str("Unbekannter Zustand");

TEST_F(ScannerAlarmScreenTest, TheControllerStateDecidesWhetherItStaysAndWhatTheButtonsOffer)
{
    const Seen closed;
    const Seen recovering{true, str("Recover"), true, QString()};
    const Seen confirming{true, str("OK"), false, QString()};
    struct Case {
        const char *name;
        bool alarm;
        int state;
        Seen expected;
    } cases[] = {
        {"no alarm, idle", false, 1, closed},      {"no alarm, 99", false, 99, closed},
        {"no alarm, 100", false, 100, recovering}, {"no alarm, 150", false, 150, recovering},
        {"no alarm, 200", false, 200, recovering}, {"no alarm, 201", false, 201, closed},
        {"an alarm, idle", true, 1, confirming},   {"an alarm, 100", true, 100, recovering},
        {"an alarm, 200", true, 200, recovering},  {"an alarm, 201", true, 201, confirming},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearAlarms();
        if (c.alarm)
            AlarmManager::getInstance()->insert(Warning, 0);
        setState(c.state);
        open();
        QCoreApplication::processEvents();
        Seen expected = c.expected;
        const Seen now = seen();
        // No alarm in an error state: the warning look with its text.
        if (!c.alarm && expected.open) {
            expected.text = now.text;
            EXPECT_TRUE(now.text.contains(Unknown)) << now.text.toStdString();
            EXPECT_TRUE(now.text.contains(str("Warnung"))) << now.text.toStdString();
        }
        EXPECT_EQ(now, expected);
        manager()->closeTopMostScreen();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ScannerAlarmScreenTest, ItFollowsTheStateAndClosesWhenTheLastAlarmGoesOutsideAnErrorState)
{
    AlarmManager::getInstance()->insert(Warning, 0);
    setState(101);
    open();
    EXPECT_EQ(seen(), (Seen{true, str("Recover"), true, QString()}));

    setState(2);
    ASSERT_TRUE(waitFor([] { return seen().ok == str("OK"); }));
    EXPECT_EQ(seen(), (Seen{true, str("OK"), false, QString()}));

    AlarmManager::getInstance()->erase(Warning, 0);
    EXPECT_TRUE(waitFor([] { return !seen().open; }));
    EXPECT_EQ(manager()->getTopMostScreen(), nullptr);

    // No alarm in an error state stays until the state leaves the range.
    setState(100);
    open();
    EXPECT_TRUE(seen().open);
    setState(1);
    EXPECT_TRUE(waitFor([] { return !seen().open; }));
}

TEST_F(ScannerAlarmScreenTest, OkClosesOutsideAnErrorStateAndRecoversInOne)
{
    AlarmManager::getInstance()->insert(Warning, 0);
    setState(2);
    open();
    QTest::mouseClick(barButton(topMost(), "ButtonOk"), Qt::LeftButton);
    EXPECT_EQ(manager()->getTopMostScreen(), nullptr);
    EXPECT_TRUE(ServiceCommand::instance().calls.isEmpty()) << ServiceCommand::instance().callText().toStdString();

    setState(150);
    open();
    QTest::mouseClick(barButton(topMost(), "ButtonOk"), Qt::LeftButton);
    EXPECT_EQ(ServiceCommand::instance().callText(), str("DiagAction=101"));
    // The screen says that the scanner took it, and follows the state that
    // the recovery brings.
    EXPECT_TRUE(seen().open);
    const QString told =
        topMost()->getAllLabelTexts(BaseScreen::TEXTS_VISIBLE | BaseScreen::TEXTS_TEXT).join(QLatin1Char('|'));
    EXPECT_TRUE(told.contains(str("Der Scanner behebt den Fehler"))) << told.toStdString();
    setState(1);
    EXPECT_TRUE(waitFor([] { return seen().ok == str("OK") && !seen().settings; }));
}

} // namespace
