// What the scan workflows' tests in the process share (the full scan's and
// the quick scans'): a recording opener at the bottom of the stack, the
// recorders registered under the names of the step screens (each closed
// with the answer of the road), the message stand-in, the settings
// connector "PropConnector" over a prop.ini of the suite's folder, a
// storage card, and the test's recording command layer.
#pragma once

#include <QFile>
#include <QTemporaryDir>

#include <initializer_list>
#include <ostream>

#include "imagedata.h"
#include "openerscreen.h"
#include "recordingcommand.h"
#include "screengeometrymanager.h"
#include "screentest.h"
#include "testfileconnector.h"

inline void PrintTo(const QString &s, std::ostream *out)
{
    *out << '"' << s.toStdString() << '"';
}

class ScanWorkflowTest : public ScreenTest {
protected:
    // For SetUpTestSuite, first: the screens registered.
    static void registerScreens(std::initializer_list<const char *> stepScreens)
    {
        setUpTestScreen(SCREEN_480x272, QString());
        ScreenManager::getInstance()->registerScreen(str("Opener"), &openerFactory);
        for (const char *name : stepScreens)
            ScreenManager::getInstance()->registerScreen(str(name), &recorderFactory);
        clearAlarms();
    }
    // Then, with the command layer made: prop.ini written with the
    // settings and the connector started over it, the card put in.
    static void startSettings(const QByteArray &settings)
    {
        ASSERT_TRUE(folder().isValid());
        QFile props(folder().filePath(str("prop.ini")));
        ASSERT_TRUE(props.open(QIODevice::WriteOnly));
        props.write(settings);
        props.close();
        ASSERT_TRUE(connector().start(props.fileName(), folder().filePath(str("prop_user.ini"))));
        fileRecord("StoragePath", {"/mnt/card"});
    }
    static void TearDownTestSuite() { connector().stop(); }
    // For SetUp: the message stand-in, the command's record emptied, the
    // opener on the stack.
    void openOpener(RecordingCommand &command)
    {
        ScreenTest::SetUp();
        StandIns::useMessageStandIn();
        command.reset();
        OpenerScreen::results.clear();
        opener = manager()->openScreen(nullptr, str("Opener"), {});
        ASSERT_NE(opener, nullptr);
    }

    static QTemporaryDir &folder()
    {
        static QTemporaryDir dir;
        return dir;
    }
    static TestFileConnector &connector()
    {
        static TestFileConnector c;
        return c;
    }
    // The key absent (null) or holding the text.
    static void preset(const QString &key, const char *value)
    {
        PropertyDatabase *db = PropertyDatabase::getInstance();
        if (!value)
            db->remove(db->id(key));
        else
            fileRecord(key.toUtf8().constData(), {value});
    }

    // The start of a road's turn, once the events have settled: a turn
    // "!card" takes the storage card out (and is done then, true).
    static bool cardTaken(const char *screen)
    {
        settle();
        if (str(screen) != str("!card"))
            return false;
        fileRecord("StoragePath", {""});
        settle();
        return true;
    }
    // The image browser on top with the session's images 7 and 9, "single"
    // in the PemoView layout.
    static void expectSessionBrowser(AppType app)
    {
        ASSERT_EQ(active()->getScreenName(), str("ImageProcessorScreen"));
        const QVariantMap &p = active()->getParameters();
        const QList<ImageData> images = p.value(str("imagelist")).value<QList<ImageData>>();
        ASSERT_EQ(images.size(), 2);
        EXPECT_EQ(images[0].getUuid(), 7);
        EXPECT_EQ(images[1].getUuid(), 9);
        EXPECT_EQ(p.value(str("mode")).toString(), app == APP_PEMOVIEW ? str("single") : str("multiple"));
    }

    BaseScreen *opener = nullptr;
};
