// The settings page in a real browser: headless Chromium, driven through
// its DevTools protocol on a pipe, opens the group list, follows a group's
// link, types a value into the form and saves it; a page of another site
// that the browser visits with the login held cannot change a value.
// Screenshots are kept in the build folder. Skipped where Chromium is not
// installed.
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "consolelogin.h"
#include "fileconnector.h"
#include "networkconnector.h"
#include "propertydatabase.h"
#include "waitfor.h"

// The test starts a headless browser with two pipes, sends it numbered JSON commands and reads
// answers and events back through one buffer. Every check of a page goes through an evaluated
// expression, and a navigation follows a fixed order: drop the old events, trigger the load, wait
// for the load event, then look at the page. The settings page, its property database and the
// second web site live in the test's own process, so waiting for the browser also has to run the
// Qt event loop. What the browser shows is compared with what the database holds at the end of
// each step.
extern char **environ;

namespace {

// A browser process and its DevTools pipe (messages are JSON texts, each
// ended by a zero byte; the browser reads fd 3 and writes fd 4).
class DevToolsBrowser {
public:
    // A failed ASSERT leaves the test early, so the destructor is what ends the browser then;
    // after an explicit stop() it finds nothing left to do.
    ~DevToolsBrowser() { stop(); }

    // Call it once per object: it overwrites the pipe ends and the process id without closing
    // earlier ones. After a failed spawn the two pipe ends kept here stay open until stop() closes
    // them.
    bool start(const QString &program, const QStringList &arguments, const QString &logFile, const QString &home)
    {
        int toBrowser[2];
        int fromBrowser[2];
        // Close-on-exec keeps the test's own pipe ends out of the browser. If it inherited the
        // write end of its own input, it would never see that pipe end when the test closes it.
        if (pipe2(toBrowser, O_CLOEXEC) != 0 || pipe2(fromBrowser, O_CLOEXEC) != 0)
            return false;
        // Out of the way of the descriptors 3 and 4 the browser expects.
        const int readEnd = fcntl(toBrowser[0], F_DUPFD_CLOEXEC, 10);
        // F_DUPFD_CLOEXEC gives the lowest free descriptor from 10 up. If this end were itself
        // number 3, the child's first copy onto 3 would replace it before it could be copied to 4.
        const int writeEnd = fcntl(fromBrowser[1], F_DUPFD_CLOEXEC, 10);
        ::close(toBrowser[0]);
        ::close(fromBrowser[1]);
        m_out = toBrowser[1];
        m_in = fromBrowser[0];

        // The byte arrays own the texts that argv points into, so the list must be complete before
        // the pointers are taken and stay unchanged until the spawn.
        QList<QByteArray> argStore{program.toLocal8Bit()};
        for (const QString &argument : arguments)
            argStore.append(argument.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &a : argStore)
            argv.push_back(a.data());
        // posix_spawn finds the end of the arguments, and below of the environment, by a null
        // pointer.
        argv.push_back(nullptr);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Replaces HOME for the browser only; the test's own environment is not changed.
        env.insert(QStringLiteral("HOME"), home);
        QList<QByteArray> envStore;
        for (const QString &entry : env.toStringList())
            envStore.append(entry.toLocal8Bit());
        std::vector<char *> envp;
        for (QByteArray &e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        const QByteArray log = logFile.toLocal8Bit();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Copying descriptor 1 instead of opening the log a second time gives both streams one
        // file offset, so they do not overwrite each other. The copy must therefore come after the
        // open.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // The copy made by dup2 does not carry close-on-exec: 3 and 4 survive the exec, while the
        // originals from 10 up are closed by it.
        posix_spawn_file_actions_adddup2(&actions, readEnd, 3);
        posix_spawn_file_actions_adddup2(&actions, writeEnd, 4);
        // There is no search through PATH here, so `program` must be a path. The error comes back
        // as the return value, not in errno.
        const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(readEnd);
        ::close(writeEnd);
        if (rc != 0) {
            // After a failed spawn the process id is not usable; -1 keeps stop() from waiting for
            // or killing some process.
            m_pid = -1;
            return false;
        }
        return true;
    }

    // Sends a command and waits for its result; events that come first are
    // kept for waitEvent.
    QJsonObject call(const QString &method, const QJsonObject &params = {}, const QString &session = {},
                     int timeoutMs = 15000)
    {
        // A fresh number for each command keeps a late answer to a timed-out command from being
        // taken for this one's.
        const int id = m_nextId++;
        QJsonObject message{
            {QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
        // Without a session the command goes to the browser itself, as for creating a target or
        // closing; with one it goes to the attached page.
        if (!session.isEmpty())
            message.insert(QStringLiteral("sessionId"), session);
        QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
        bytes.append('\0');
        if (!writeAll(bytes))
            return {{QStringLiteral("error"), QStringLiteral("pipe closed")}};
        // One deadline covers the whole wait, so a stream of events cannot prolong it.
        QDeadlineTimer deadline(timeoutMs);
        QJsonObject answer;
        while (readMessage(&answer, deadline)) {
            // Events carry no id and become -1, which no command has, since the numbers start at
            // 1.
            if (answer.value(QStringLiteral("id")).toInt(-1) == id) {
                // A protocol error returns the whole answer and a success only its inner result.
                // Callers that read a field of an error get an empty value, which the test's
                // ASSERTs on the ids then catch.
                if (answer.contains(QStringLiteral("error")))
                    return answer;
                return answer.value(QStringLiteral("result")).toObject();
            }
            // Late answers to earlier commands have no method and are dropped.
            if (answer.contains(QStringLiteral("method")))
                m_events.append(answer);
        }
        return {{QStringLiteral("error"), QStringLiteral("no answer to ") + method}};
    }

    // Looks among the kept events first, because an event may arrive before the answer to the
    // command that caused it. Other events read while waiting here are discarded, unlike in
    // call(), so two expected events must be awaited in the order they arrive.
    bool waitEvent(const QString &method, const QString &session, int timeoutMs = 15000)
    {
        auto matches = [&](const QJsonObject &event) {
            return event.value(QStringLiteral("method")).toString() == method &&
                   event.value(QStringLiteral("sessionId")).toString() == session;
        };
        for (int i = 0; i < m_events.size(); ++i) {
            if (matches(m_events.at(i))) {
                // Takes out only the oldest match; a second event of the same kind stays for the
                // next wait.
                m_events.removeAt(i);
                return true;
            }
        }
        QDeadlineTimer deadline(timeoutMs);
        QJsonObject event;
        while (readMessage(&event, deadline)) {
            if (matches(event))
                return true;
        }
        return false;
    }

    // Forgets only events already taken from the pipe by call(). Used before a navigation so that
    // an earlier page's load event does not end the wait for the new one.
    void dropEvents() { m_events.clear(); }

    // Evaluates an expression in the page and returns its value as text.
    QString evaluate(const QString &session, const QString &expression)
    {
        // call() strips the outer result; the value sits inside another object of the same name.
        // If the expression throws or gives no string, the whole result is returned as JSON, so
        // the failed comparison shows the reason.
        const QJsonObject result = call(
            QStringLiteral("Runtime.evaluate"),
            {{QStringLiteral("expression"), expression}, {QStringLiteral("returnByValue"), true}}, session);
        const QJsonValue value = result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
        return value.isString() ? value.toString() : QString::fromUtf8(QJsonDocument(result).toJson());
    }

    // Asks the browser to close, gives it five seconds to exit, then kills it. The ids are reset
    // at the end, so a second call does nothing.
    void stop()
    {
        if (m_pid > 0) {
            // The answer is ignored and the wait short, as the browser may close the pipe before
            // answering.
            call(QStringLiteral("Browser.close"), {}, {}, 2000);
            QDeadlineTimer deadline(5000);
            int status = 0;
            // With WNOHANG, 0 means the process still runs; its id (now reaped) or an error ends
            // the loop.
            while (waitpid(m_pid, &status, WNOHANG) == 0) {
                if (deadline.hasExpired()) {
                    kill(m_pid, SIGKILL);
                    // After the kill a blocking wait collects the process, so no zombie is left.
                    waitpid(m_pid, &status, 0);
                    break;
                }
                QThread::msleep(20);
            }
            m_pid = -1;
        }
        if (m_out >= 0)
            ::close(m_out);
        if (m_in >= 0)
            ::close(m_in);
        m_out = m_in = -1;
    }

private:
    // A pipe may take only part of a long message, so the rest is written in further rounds. An
    // error returns false, which call() reports as a closed pipe.
    bool writeAll(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_out, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // Returns the next complete message, or false once the deadline has passed or the pipe has
    // ended. Bytes behind the message stay in the buffer for the next call.
    bool readMessage(QJsonObject *message, const QDeadlineTimer &deadline)
    {
        for (;;) {
            // The buffer is searched before the deadline is checked, so a message that has already
            // arrived is still delivered when the time is up.
            const qsizetype end = m_buffer.indexOf('\0');
            if (end >= 0) {
                *message = QJsonDocument::fromJson(m_buffer.left(end)).object();
                // One more than the message's length, so that its zero byte goes too; otherwise
                // the next round would find an empty message.
                m_buffer.remove(0, end + 1);
                return true;
            }
            if (deadline.hasExpired())
                return false;
            // This thread holds the property database, whose observers a
            // save waits for, and the other site's server: its events are
            // handled while the browser works.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            pollfd fd{m_in, POLLIN, 0};
            // Waits in slices of at most 10 ms so the event loop above runs often: 15000 ms left
            // gives 10, 4 gives 4, and 0 gives 1. A timeout or an error goes round again until the
            // deadline ends it.
            if (::poll(&fd, 1, int(qBound(qint64(1), deadline.remainingTime(), qint64(10)))) <= 0)
                continue;
            // One read may bring part of a message or several at once; the loop's search sorts
            // that out.
            char chunk[65536];
            const ssize_t n = ::read(m_in, chunk, sizeof chunk);
            // Zero means the browser has closed its end. That shows only because start() closed
            // the test's copy of that end after the spawn.
            if (n <= 0)
                return false;
            m_buffer.append(chunk, qsizetype(n));
        }
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_in = -1;
    int m_nextId = 1;
    QByteArray m_buffer;
    // Events that call() met while waiting for an answer, oldest first.
    QList<QJsonObject> m_events;
};

// Another web site: answers every request with one page.
class OtherSite : public QTcpServer {
public:
    // The server works in the test's thread, so it answers only while that thread handles events,
    // as readMessage() does.
    explicit OtherSite(const QByteArray &page) : m_page(page)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so all of them are taken.
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    // Marks the connection, so that bytes arriving after the answer do not draw a
                    // second one.
                    socket->setProperty("answered", true);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  QByteArray::number(m_page.size()) + "\r\nConnection: close\r\n\r\n" + m_page);
                    // Closes only after the pending bytes have been written.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    QByteArray m_page;
};

// A failed call leaves no data, so the PNG signature check fails before the file is opened and an
// older picture is not emptied.
bool saveScreenshot(DevToolsBrowser &browser, const QString &session, const QString &path)
{
    const QJsonObject shot = browser.call(QStringLiteral("Page.captureScreenshot"),
                                          {{QStringLiteral("format"), QStringLiteral("png")}}, session);
    const QByteArray png = QByteArray::fromBase64(shot.value(QStringLiteral("data")).toString().toLatin1());
    QFile file(path);
    return png.startsWith("\x89PNG") && file.open(QIODevice::WriteOnly) && file.write(png) == png.size();
}

TEST(NetworkConnectorBrowserTest, ChromiumOpensAGroupAndSavesAValue)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "Chromium is not installed (Debian package chromium): browser test skipped";
    // Writing to a pipe whose browser has died would otherwise end the whole test process; now the
    // write fails and writeAll() reports it.
    signal(SIGPIPE, SIG_IGN);

    // The group "Browser" is a group of the settings file, which the page
    // writes.
    QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    {
        QFile ini(settings.filePath(QStringLiteral("prop.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Browser]\nKind=test\n");
    }
    FileConnector file(nullptr, true);
    file.connectionString = settings.filePath(QStringLiteral("prop.ini")) + QLatin1Char(',') +
                            settings.filePath(QStringLiteral("user.ini"));
    AbstractConnector::appendConnector(QStringLiteral("PropConnector"), &file);
    // Declared after the connector, so it is destroyed before it: the list never keeps a pointer
    // to a dead object, even when an ASSERT returns early.
    struct Unregister {
        ~Unregister() { AbstractConnector::removeConnector(QStringLiteral("PropConnector")); }
    } unregister;
    file.start();
    ASSERT_TRUE(file.waitForInitialized(10000));

    PropertyDatabase *db = PropertyDatabase::getInstance();
    GenericValueRecord name(QStringLiteral("old value"), ZQUi::Unspecified, ZQUi::Changeable, ZQUi::VisibleToAll);
    ASSERT_TRUE(db->insert(QStringLiteral("Browser/Name"), name));
    // The control value: saving the name must leave it at 7, and the other site tries to change it
    // later.
    GenericValueRecord count(QStringLiteral("7"), ZQUi::Unspecified, ZQUi::Changeable, ZQUi::VisibleToAll);
    ASSERT_TRUE(db->insert(QStringLiteral("Browser/Count"), count));
    // Gives the group "config" a key, so that its absence from the list of links below means it is
    // hidden and not just empty.
    GenericValueRecord url(QStringLiteral("tcp://10.0.0.1"), ZQUi::Unspecified, ZQUi::Changeable, ZQUi::VisibleToAll);
    ASSERT_TRUE(db->insert(QStringLiteral("config/firmware_url"), url));
    // A save needs the technician's login.
    GenericValueRecord hash(QString::fromStdString(consolelogin::makePasswordHash("tech-pass", 1000)),
                            ZQUi::Unspecified, ZQUi::Changeable, ZQUi::VisibleToAll);
    hash.confidential = true;
    ASSERT_TRUE(db->insert(QStringLiteral("gui/user_level_password"), hash));

    NetworkConnector connector;
    // Port 0 lets the system choose a free one; serverPort() stays 0 until the server listens,
    // which the wait below relies on.
    connector.listenPort = 0;
    connector.start();
    ASSERT_TRUE(waitFor([&] { return connector.serverPort() != 0; }));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(connector.serverPort());

    const QString artefacts = QString::fromLatin1(GUI_TEST_ARTEFACTS);
    ASSERT_TRUE(QDir().mkpath(artefacts));
    QTemporaryDir profile;
    QTemporaryDir home;
    ASSERT_TRUE(profile.isValid() && home.isValid());
    QStringList arguments{QStringLiteral("--headless"),
                          QStringLiteral("--disable-gpu"),
                          QStringLiteral("--disable-quic"),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-component-update"),
                          QStringLiteral("--disable-sync"),
                          QStringLiteral("--user-data-dir=") + profile.path(),
                          QStringLiteral("--remote-debugging-pipe")};
    // Chromium refuses to start as root with its sandbox on.
    if (geteuid() == 0)
        arguments.append(QStringLiteral("--no-sandbox"));
    arguments.append(QStringLiteral("about:blank"));

    // Declared after the connector, so that on an early return the browser is stopped while the
    // settings page still exists.
    DevToolsBrowser browser;
    ASSERT_TRUE(browser.start(chromium, arguments, artefacts + QStringLiteral("/chromium.log"), home.path()));
    const QJsonObject target = browser.call(QStringLiteral("Target.createTarget"),
                                            {{QStringLiteral("url"), QStringLiteral("about:blank")}});
    const QString targetId = target.value(QStringLiteral("targetId")).toString();
    ASSERT_FALSE(targetId.isEmpty()) << QJsonDocument(target).toJson().constData();
    // With `flatten` the page's messages carry the session id at their top level, which is where
    // call() puts it and waitEvent() looks for it.
    const QJsonObject attached = browser.call(
        QStringLiteral("Target.attachToTarget"),
        {{QStringLiteral("targetId"), targetId}, {QStringLiteral("flatten"), true}});
    const QString session = attached.value(QStringLiteral("sessionId")).toString();
    ASSERT_FALSE(session.isEmpty());
    // Page events, among them the load event awaited below, are sent only after this.
    browser.call(QStringLiteral("Page.enable"), {}, session);

    // The list of groups.
    browser.dropEvents();
    // The answer to this command can come before the page has loaded, hence the wait for the load
    // event.
    browser.call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), base + QStringLiteral("/")}}, session);
    ASSERT_TRUE(browser.waitEvent(QStringLiteral("Page.loadEventFired"), session));
    EXPECT_EQ(browser.evaluate(session, QStringLiteral("document.title")), QStringLiteral("Remote setting"));
    const QStringList links = browser
                                  .evaluate(session, QStringLiteral("Array.from(document.links).map(a => "
                                                                    "a.textContent).join(',')"))
                                  .split(QLatin1Char(','));
    EXPECT_TRUE(links.contains(QStringLiteral("Browser"))) << links.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(links.contains(QStringLiteral("config")));
    EXPECT_TRUE(saveScreenshot(browser, session, artefacts + QStringLiteral("/httpmonitor_groups.png")));

    // The group's form, reached through its link.
    browser.dropEvents();
    // If the link were missing, the click would throw and evaluate() would return JSON instead of
    // "clicked".
    EXPECT_EQ(browser.evaluate(session, QStringLiteral("(() => { const a = Array.from(document.links).find(l => "
                                                       "l.textContent == 'Browser'); a.click(); return 'clicked'; "
                                                       "})()")),
              QStringLiteral("clicked"));
    ASSERT_TRUE(browser.waitEvent(QStringLiteral("Page.loadEventFired"), session));
    EXPECT_EQ(browser.evaluate(session, QStringLiteral("location.pathname")), QStringLiteral("/Browser"));
    EXPECT_EQ(browser.evaluate(session, QStringLiteral("document.querySelector('h1').textContent")),
              QStringLiteral("Die Gruppe 'Browser'"));
    EXPECT_EQ(browser.evaluate(session, QStringLiteral("document.querySelector('input[name=\"Browser/Name\"]').value")),
              QStringLiteral("old value"));

    // Typing a new value and pressing the row's button.
    EXPECT_EQ(browser.evaluate(session, QString::fromUtf8("(() => { const i = document.querySelector("
                                                          "'input[name=\"Browser/Name\"]'); i.value = 'Grüße & "
                                                          "co/1:2'; return i.form ? 'in form' : 'no form'; })()")),
              QStringLiteral("in form"));
    EXPECT_TRUE(saveScreenshot(browser, session, artefacts + QStringLiteral("/httpmonitor_form.png")));
    // The browser logs in as a user would after the page's 401.
    browser.call(QStringLiteral("Network.enable"), {}, session);
    // From here on each request of this page's session carries the login, including those that the
    // other site's page causes later. That is how the browser "holds" it.
    browser.call(QStringLiteral("Network.setExtraHTTPHeaders"),
                 {{QStringLiteral("headers"),
                   QJsonObject{{QStringLiteral("Authorization"),
                                QStringLiteral("Basic ") +
                                    QString::fromLatin1(QByteArray("technician:tech-pass").toBase64())}}}},
                 session);
    browser.dropEvents();
    // Presses the form's own button, so the browser encodes the fields itself and sends the hidden
    // token along.
    EXPECT_EQ(browser.evaluate(session, QStringLiteral("(() => { const i = document.querySelector("
                                                       "'input[name=\"Browser/Name\"]'); Array.from(i.form.elements)"
                                                       ".find(e => e.type == 'submit').click(); return 'sent'; })()")),
              QStringLiteral("sent"));
    ASSERT_TRUE(browser.waitEvent(QStringLiteral("Page.loadEventFired"), session));
    EXPECT_EQ(browser.evaluate(session, QStringLiteral("location.pathname")), QStringLiteral("/save"));
    EXPECT_TRUE(browser.evaluate(session, QStringLiteral("document.body.innerText"))
                    .contains(QStringLiteral("Saving of new values successfull")));
    EXPECT_TRUE(saveScreenshot(browser, session, artefacts + QStringLiteral("/httpmonitor_saved.png")));

    // Umlauts, a space, "&", "/" and ":" all need encoding in form data, so equality here shows
    // that the browser's encoding and the page's decoding fit together.
    EXPECT_EQ(db->find(QStringLiteral("Browser/Name")).value, QString::fromUtf8("Grüße & co/1:2"));
    EXPECT_EQ(db->find(QStringLiteral("Browser/Count")).value, QStringLiteral("7"));

    // A page of another site, visited while the browser holds the login,
    // asks for the save's link and sends a form of its own to the page.
    const QString save = base + QStringLiteral("/save");
    // Tries both ways: the image asks for a save by link with 666, then the script posts a form
    // with 667 and a made-up token. One arg() call fills both %1 and leaves the %2 of "%2F" alone;
    // a second arg() call would replace it.
    OtherSite other(QStringLiteral("<html><body><img src=\"%1?Browser%2FCount=666\">"
                                   "<form method=\"POST\" action=\"%1\"><input name=\"Browser/Count\" value=\"667\">"
                                   "<input name=\"_token\" value=\"guess\"></form>"
                                   "<script>window.onload = () => document.forms[0].submit();</script></body></html>")
                        .arg(save)
                        .toLatin1());
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    browser.dropEvents();
    browser.call(QStringLiteral("Page.navigate"),
                 {{QStringLiteral("url"), QStringLiteral("http://127.0.0.1:%1/").arg(other.serverPort())}}, session);
    // Its own page, then the page's answer to its form.
    const auto refused = [&] {
        // Between two documents the body can be missing; the empty text then just counts as not
        // refused yet.
        return browser.evaluate(session, QStringLiteral("document.body ? document.body.innerText : ''"))
            .contains(QStringLiteral("A change from another site is refused."));
    };
    // Normally two loads are needed, the other site's page and then the answer to its form. The
    // text is checked before each wait, so the loop does not wait for a load that never comes.
    for (int loaded = 0; loaded < 3 && !refused(); ++loaded)
        ASSERT_TRUE(browser.waitEvent(QStringLiteral("Page.loadEventFired"), session));
    ASSERT_TRUE(refused());
    // The browser really arrived at the save address, so the refusal answers the posted form and
    // not the image's request.
    EXPECT_EQ(browser.evaluate(session, QStringLiteral("location.href")), save);
    EXPECT_TRUE(saveScreenshot(browser, session, artefacts + QStringLiteral("/httpmonitor_othersite.png")));
    // Neither 666 from the link nor 667 from the form was stored.
    EXPECT_EQ(db->find(QStringLiteral("Browser/Count")).value, QStringLiteral("7"));
    // Stopped here while both servers still exist; `other` was declared after the browser and is
    // destroyed before it.
    browser.stop();
}

} // namespace
