// The command layer against the real demo controller (vrodemo on the
// simulated board and card), run as a child process in a folder of its own
// on a loopback port: connect, the demo mode, start, preview lines while
// the simulated plate passes, stop request, the new image in the card's
// list with its metadata, its PNG fetched byte for byte, the report and
// the disconnection.
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#include <gtest/gtest.h>

#include "controllerconnection.h"
#include "democontroller.h"
#include "imagedata.h"
#include "messagecapture.h"
#include "waitfor.h"

namespace {

constexpr unsigned long DemoMode = 0x21;
// The controller's system states the test waits for.
constexpr int StateIdle = 1;
constexpr int StateConnected = 2;

class CommandControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef VRODEMO_PATH
        GTEST_SKIP() << "the demo controller is not part of this build";
#else
        ASSERT_TRUE(demo.prepare("lantgui-command"));
        ASSERT_TRUE(demo.launch(VRODEMO_PATH));
#endif
    }
    void TearDown() override
    {
        // What went wrong on the wire, from the layer's own messages.
        if (HasFailure())
            for (const QString &line : log.all())
                if (!line.startsWith(QLatin1String("D ")))
                    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        demo.finish(HasFailure());
    }

    // The largest PNG below the card's folder of the controller's root
    // (the image, not its thumbnail), as the controller's own path.
    QString storedPng() const
    {
        const QString root = QString::fromStdString(demo.root);
        QString best;
        qint64 size = -1;
        QDirIterator it(root + QStringLiteral("/mnt"), {QStringLiteral("*.png"), QStringLiteral("*.PNG")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.size() > size) {
                size = info.size();
                best = info.filePath();
            }
        }
        return best.isEmpty() ? best : best.mid(root.size());
    }

    DemoController demo;
    MessageCapture log;
};

TEST_F(CommandControllerTest, OnePlateFromConnectToDisconnect)
{
    ControllerConnection connection;
    ASSERT_TRUE(connection.open(demo.url(), 100, 30000));
    DcpVroCommand &command = connection.command;
    ASSERT_EQ(Scanner(), &command);

    ASSERT_TRUE(waitFor([&] { return connection.systemState() == StateIdle; }, 30000));
    const int connected = command.Connect(QStringLiteral("StandAlone"), QString());
    // -2343 would say the controller serves no Connect: a regression, not a reason to skip.
    ASSERT_EQ(connected, 0) << log.containing(QStringLiteral("\"Connect\"")).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(command.isConnectedByMe());
    EXPECT_FALSE(command.hasRemoteConnection());
    // The controller takes the connection in its own loop.
    ASSERT_TRUE(waitFor([&] { return connection.systemState() == StateConnected; }));
    EXPECT_TRUE(command.isConnected());

    ImageData session;
    session.patientLastName.setValue("Command");
    session.patientFirstName.setValue("Layer");
    session.patientId.setValue("CMD-1");
    EXPECT_EQ(command.setMetaData(session), 0);
    ASSERT_EQ(command.SelectMode(DemoMode), 0);
    unsigned long mode = 0;
    EXPECT_EQ(command.getScanMode(mode), 0);
    EXPECT_EQ(mode, DemoMode);
    const int width = 64;
    EXPECT_EQ(command.setPreviewSize(QSize(width, 20)), 0);
    QList<unsigned long> before;
    ASSERT_EQ(command.getImageList(before), 0);

    ASSERT_EQ(command.Start(), 0);
    // While the plate passes: preview lines; then the image in the session.
    int previewBytes = 0;
    QList<unsigned long> session_ids;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QByteArray line(65536, '\0');
        const int n = command.getPreviewLine(line);
        ASSERT_GE(n, 0);
        previewBytes += n;
        ASSERT_EQ(command.getSessionImageList(session_ids), 0);
        if (session_ids.size() == 1 && !storedPng().isEmpty())
            break;
        ASSERT_LT(timer.elapsed(), 60000) << "no image in time";
        QThread::msleep(5);
    }
    EXPECT_GT(previewBytes, 0) << "preview lines while the plate passed";
    EXPECT_EQ(command.StopRequest(), 0);
    ASSERT_TRUE(waitFor([&] { return connection.systemState() == StateConnected; }, 30000));

    const unsigned long id = session_ids.first();
    QList<unsigned long> ids;
    ASSERT_EQ(command.getImageList(ids), 0);
    EXPECT_TRUE(ids.contains(id));
    EXPECT_FALSE(before.contains(id));
    ImageData data;
    ASSERT_EQ(command.getImageMetaData(id, data), 0);
    EXPECT_EQ(data.getUuid(), int(id));
    EXPECT_EQ(data.patientLastName.getRecord().value, QStringLiteral("Command"));
    EXPECT_EQ(data.patientFirstName.getRecord().value, QStringLiteral("Layer"));

    // The PNG fetched byte for byte.
    const QString png = storedPng();
    QTemporaryDir local;
    const QString target = local.path() + QStringLiteral("/image.png");
    ASSERT_EQ(command.getFile(target, png), 0);
    QFile stored(QString::fromStdString(demo.root) + png), fetched(target);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    const QByteArray storedBytes = stored.readAll();
    EXPECT_FALSE(storedBytes.isEmpty());
    EXPECT_TRUE(fetched.readAll() == storedBytes);

    QString report;
    EXPECT_EQ(command.Report(report), 0);
    EXPECT_FALSE(report.isEmpty());

    command.Disconnect();
    EXPECT_FALSE(command.isConnectedByMe());
    EXPECT_TRUE(waitFor([&] { return connection.systemState() == StateIdle; }));
    EXPECT_FALSE(command.isConnected());
    EXPECT_EQ(command.reconnections(), 0);
}

} // namespace
