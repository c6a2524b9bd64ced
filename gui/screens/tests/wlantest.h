// The WLAN screens' fixture: the screen fixture with a stand-in supplicant
// on the client's socket inside a temporary SCANNER_ROOT, the client
// switched on, the opener a recording screen.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "recordingscreen.h"
#include "scannerpath.h"
#include "settingstest.h"
#include "testtranslator.h"
#include "wlandevice.h"
#include "wpastandin.h"

using Commands = std::vector<std::string>;

class WlanScreenTest : public ScreenTest {
protected:
    static void SetUpTestSuite()
    {
        s_root = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/gui_wlanscreens-XXXXXX"));
        ASSERT_TRUE(s_root->isValid());
        // Set before the first scannerPath call, so that the socket folder lands under the
        // temporary root.
        setenv("SCANNER_ROOT", s_root->path().toUtf8().constData(), 1);
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(scannerPath("/var/run/wpa_supplicant"))));
        setUpTestScreen(TEST_SCREEN_TYPE, str(GUI_TEST_DATA));
        // Static because openScreen in each SetUp still needs the factory after this function has
        // returned.
        static RecordingScreenFactory openerFactory;
        manager()->registerScreen(str("Opener"), &openerFactory);
        StandIns::useKeyboardStandIn();
        StandIns::useMessageStandIn();
    }
    static void TearDownTestSuite()
    {
        delete s_root;
        s_root = nullptr;
    }
    void SetUp() override
    {
        ScreenTest::SetUp();
        supplicant = std::make_unique<WpaStandIn>(scannerPath("/var/run/wpa_supplicant/wlan0"));
        supplicant->setReply("ADD_NETWORK", "0\n");
        supplicant->setReply("STATUS", "wpa_state=COMPLETED\n");
        ASSERT_EQ(wlan->init("/var/run/wpa_supplicant/wlan0"), 0);
        wlan->setEnabled(true);
        // Drops what connecting and enabling sent, so a test sees only the commands it causes
        // itself.
        supplicant->clearCommands();
        opener = static_cast<RecordingScreen *>(manager()->openScreen(str("Opener")));
    }
    void TearDown() override
    {
        ScreenTest::TearDown();
        wlan->setEnabled(false);
        wlan->close();
        // Last, so the client still has its peer while it is switched off and closed.
        supplicant.reset();
    }
    // Fires a timer of the screen as its interval would.
    static void fire(QObject *screen, const char *timer)
    {
        QTimer *t = screen->findChild<QTimer *>(str(timer));
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_NE(t, nullptr) << timer;
        ASSERT_TRUE(t->isActive()) << timer;
        QMetaObject::invokeMethod(t, "timeout");
    }
    static bool running(QObject *screen, const char *timer)
    {
        QTimer *t = screen->findChild<QTimer *>(str(timer));
        return t && t->isActive();
    }

    WlanDevice *wlan = WlanDevice::getInstance();
    std::unique_ptr<WpaStandIn> supplicant;
    RecordingScreen *opener = nullptr;
    TestTranslator translator;
    static inline QTemporaryDir *s_root = nullptr;
};
