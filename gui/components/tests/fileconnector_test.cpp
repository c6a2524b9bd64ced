// The settings-file connector over real INI files in a temporary folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>

#include <memory>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "iniondisk.h"

#include "connectorwatch.h"
#include "fileconnector.h"
#include "messagecapture.h"
#include "propertydatabase.h"
#include "threadhandoff.h"
#include "waitfor.h"

namespace {

class FileConnectorTest : public ::testing::Test {
protected:
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    void write(const char *name, const char *text)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QByteArray bytes(const char *name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // A key as the file on disk holds it; "<none>" when absent.
    QString inFile(const char *name, const char *key) const
    {
        return iniValueOnDisk(path(name), QString::fromLatin1(key));
    }

    // Starts a connector on the fixture's database and waits for its
    // initialisation; false when it failed.
    bool start(FileConnector &c, const QString &connection, bool writeable, PropertyDatabase *database = nullptr)
    {
        c.setDatabase(database ? database : &db);
        c.setWriteable(writeable);
        c.connectionString = connection;
        watch = std::make_unique<ConnectorWatch>();
        watch->watch(c);
        c.start();
        EXPECT_TRUE(waitFor([&] { return watch->inits == 1; }));
        return watch->success;
    }

    // Returns once the connector thread has handled every change that the
    // database announced before the call.
    void settle(FileConnector &c)
    {
        QCoreApplication::processEvents();
        threadHandoffRelease();
        QMetaObject::invokeMethod(
            &c, [] {}, Qt::BlockingQueuedConnection);
        threadHandoffAcquire();
    }

    void set(const char *key, const QString &value, PropertyDatabase *database = nullptr)
    {
        PropertyDatabase &d = database ? *database : db;
        d.update(d.find(QString::fromLatin1(key)), value);
    }
    QString value(const char *key) const { return db.find(QString::fromLatin1(key)).value; }

    QTemporaryDir dir;
    PropertyDatabase db;
    MessageCapture log;
    std::unique_ptr<ConnectorWatch> watch;
};

TEST_F(FileConnectorTest, ConnectionStringNamesInputAndOutput)
{
    struct Case {
        QString connection;
        bool ok;
        const char *written; // the file that receives a change
    };
    const Case cases[] = {
        {path("in.ini"), true, "in.ini"},
        {path("in.ini") + QLatin1Char(','), true, "in.ini"},
        {path("in.ini") + QLatin1Char(',') + path("out.ini") + QLatin1Char(',') + path("third.ini"), true, "out.ini"},
        {QString(), false, nullptr},
        {path("missing.ini") + QLatin1Char(',') + path("out2.ini"), false, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.connection.toStdString());
        write("in.ini", "[g]\na=1\n");
        PropertyDatabase own;
        FileConnector connector(nullptr, true);
        EXPECT_EQ(start(connector, c.connection, true, &own), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(own.allKeys().isEmpty());
            continue;
        }
        EXPECT_EQ(own.find(QStringLiteral("g/a")).value, QStringLiteral("1"));
        const QString v = QString::number(++n + 1);
        set("g/a", v, &own);
        ASSERT_TRUE(waitFor([&] { return inFile(c.written, "g/a") == v; }));
    }
    EXPECT_EQ(log.containing(QStringLiteral("FileConnector::initConnection(): Input file")).size(), 2);
    EXPECT_FALSE(QFile::exists(path("third.ini")));
    EXPECT_FALSE(QFile::exists(path("out2.ini")));
}

// A file rewritten by someone else with the same size and the same
// modification time as the connector's own write (within one step of the
// file system's clock, or with its time kept) is read as it is now, and a
// change written afterwards keeps what the file holds now.
TEST_F(FileConnectorTest, FileRewrittenWithTheSameSizeAndTimeIsReadAgain)
{
    write("in.ini", "[g]\na=1\nb=1\n");
    {
        PropertyDatabase own;
        FileConnector first(nullptr, true);
        ASSERT_TRUE(start(first, path("in.ini"), true, &own));
        set("g/b", QStringLiteral("2"), &own);
        ASSERT_TRUE(waitFor([&] { return inFile("in.ini", "g/b") == QLatin1String("2"); }));
    }
    const QByteArray name = QFile::encodeName(path("in.ini"));
    struct stat before;
    ASSERT_EQ(0, stat(name.constData(), &before));
    write("in.ini", "[g]\na=3\nb=2\n");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(0, utimensat(AT_FDCWD, name.constData(), times, 0));
    struct stat after;
    ASSERT_EQ(0, stat(name.constData(), &after));
    ASSERT_EQ(before.st_size, after.st_size);

    PropertyDatabase own;
    FileConnector second(nullptr, true);
    ASSERT_TRUE(start(second, path("in.ini"), true, &own));
    EXPECT_EQ(own.find(QStringLiteral("g/a")).value, QStringLiteral("3"));
    EXPECT_EQ(own.find(QStringLiteral("g/b")).value, QStringLiteral("2"));
    set("g/b", QStringLiteral("4"), &own);
    ASSERT_TRUE(waitFor([&] { return inFile("in.ini", "g/b") == QLatin1String("4"); }));
    EXPECT_EQ(inFile("in.ini", "g/a"), QStringLiteral("3")) << "the new content stays";
}

TEST_F(FileConnectorTest, OutputValuesWinAndChangesGoToTheOutputFile)
{
    write("in.ini", "top=t\n[g]\na=1\nb=2\nlist=x, y\n[k]\nowned=in\n");
    write("out.ini", "[g]\nb=20\n[h]\nc=3\n");
    const QByteArray input = bytes("in.ini");
    // A key that another connector holds already keeps its first owner.
    GenericValueRecord other;
    other.value = QStringLiteral("theirs");
    ASSERT_TRUE(db.insert(QStringLiteral("k/owned"), other));

    FileConnector c(nullptr, true);
    ASSERT_TRUE(start(c, path("in.ini") + QLatin1Char(',') + path("out.ini"), true));
    EXPECT_EQ(value("g/a"), QStringLiteral("1"));
    EXPECT_EQ(value("g/b"), QStringLiteral("20"));
    EXPECT_EQ(value("h/c"), QStringLiteral("3"));
    EXPECT_EQ(value("top"), QStringLiteral("t"));
    EXPECT_EQ(value("g/list"), QStringLiteral("x,y"));
    EXPECT_EQ(value("k/owned"), QStringLiteral("theirs"));
    EXPECT_EQ(log.containing(QStringLiteral("Tried to insert already existing key \"k/owned\"")).size(), 1);

    // Owned keys, also one without a group, and values with commas.
    set("g/a", QStringLiteral("11"));
    set("top", QStringLiteral("t2"));
    set("h/c", QStringLiteral("p,q"));
    ASSERT_TRUE(waitFor([&] { return inFile("out.ini", "h/c") == QStringLiteral("p,q"); }));
    EXPECT_EQ(inFile("out.ini", "g/a"), QStringLiteral("11"));
    EXPECT_EQ(inFile("out.ini", "top"), QStringLiteral("t2"));
    EXPECT_EQ(inFile("out.ini", "g/b"), QStringLiteral("20"));

    // Keys of other owners: taken over when their group is one of the
    // files' groups ("h" stands only in the output file), else not.
    GenericValueRecord h, x;
    ASSERT_TRUE(db.insert(QStringLiteral("h/new"), h));
    ASSERT_TRUE(db.insert(QStringLiteral("other/x"), x));
    set("h/new", QStringLiteral("n"));
    set("other/x", QStringLiteral("x"));
    set("k/owned", QStringLiteral("changed"));
    settle(c);
    EXPECT_EQ(inFile("out.ini", "h/new"), QStringLiteral("n"));
    EXPECT_EQ(inFile("out.ini", "k/owned"), QStringLiteral("changed"));
    EXPECT_EQ(inFile("out.ini", "other/x"), QStringLiteral("<none>"));
    // The input file is never written while there is an output file.
    EXPECT_EQ(bytes("in.ini"), input);
}

TEST_F(FileConnectorTest, MissingOutputFileIsCreatedAlsoWhenNotWriteable)
{
    write("in.ini", "[g]\na=1\n");
    FileConnector c;
    ASSERT_TRUE(start(c, path("in.ini") + QLatin1Char(',') + path("out.ini"), false));
    EXPECT_EQ(bytes("out.ini"), QByteArray());
    EXPECT_FALSE(log.containing(QStringLiteral("Auto-Creating output file")).isEmpty());
    set("g/a", QStringLiteral("2"));
    settle(c);
    EXPECT_EQ(bytes("out.ini"), QByteArray());
    EXPECT_EQ(inFile("in.ini", "g/a"), QStringLiteral("1"));
}

TEST_F(FileConnectorTest, CreateAndDestroyKeys)
{
    write("prop.ini", "[events]\nindex=0\n");
    FileConnector c(nullptr, true);
    ASSERT_TRUE(start(c, path("prop.ini") + QLatin1Char(',') + path("prop_user.ini"), true));

    // A key of one of the connector's groups reaches the user file at
    // once (in this thread); a second creation of it is refused.
    EXPECT_TRUE(c.createNewProperty(QStringLiteral("events/msg_1"), QStringLiteral("hello")));
    EXPECT_EQ(inFile("prop_user.ini", "events/msg_1"), QStringLiteral("hello"));
    EXPECT_FALSE(c.createNewProperty(QStringLiteral("events/msg_1"), QStringLiteral("again")));
    EXPECT_EQ(value("events/msg_1"), QStringLiteral("hello"));
    // Another group lives in the database only.
    EXPECT_TRUE(c.createNewProperty(QStringLiteral("scratch/x"), QStringLiteral("1")));
    EXPECT_EQ(inFile("prop_user.ini", "scratch/x"), QStringLiteral("<none>"));
    // Changes of a created key are written like any other.
    set("events/msg_1", QStringLiteral("changed"));
    ASSERT_TRUE(waitFor([&] { return inFile("prop_user.ini", "events/msg_1") == QStringLiteral("changed"); }));

    const QByteArray user = bytes("prop_user.ini");
    const QByteArray defaults = bytes("prop.ini");
    EXPECT_TRUE(c.destroyProperty(db.id(QStringLiteral("scratch/x"))));
    EXPECT_EQ(db.id(QStringLiteral("scratch/x")), -1);
    EXPECT_FALSE(log.containing(QStringLiteral("id not contained, nothing to do.")).isEmpty());
    EXPECT_EQ(bytes("prop_user.ini"), user);
    EXPECT_EQ(bytes("prop.ini"), defaults);

    EXPECT_TRUE(c.destroyProperty(db.id(QStringLiteral("events/msg_1"))));
    EXPECT_EQ(inFile("prop_user.ini", "events/msg_1"), QStringLiteral("<none>"));
    EXPECT_FALSE(c.destroyProperty(12345));
}

TEST_F(FileConnectorTest, CreationsFromTheEventLoopBesideWritesOfTheConnectorThread)
{
    write("prop.ini", "[events]\nindex=0\n");
    FileConnector c(nullptr, true);
    ASSERT_TRUE(start(c, path("prop.ini") + QLatin1Char(',') + path("prop_user.ini"), true));
    const int n = 40;
    for (int k = 1; k <= n; ++k) {
        set("events/index", QString::number(k));
        QCoreApplication::processEvents();
        ASSERT_TRUE(c.createNewProperty(QStringLiteral("events/msg_%1").arg(k), QStringLiteral("m%1").arg(k)));
    }
    ASSERT_TRUE(waitFor([&] { return inFile("prop_user.ini", "events/index") == QString::number(n); }));
    QSettings s(path("prop_user.ini"), QSettings::IniFormat);
    for (int k = 1; k <= n; ++k)
        EXPECT_EQ(s.value(QStringLiteral("events/msg_%1").arg(k)).toString(), QStringLiteral("m%1").arg(k)) << k;
}

TEST_F(FileConnectorTest, ResetEmptiesTheOutputFileButNeverTheInputFile)
{
    write("in.ini", "[g]\na=1\n");
    write("out.ini", "[g]\na=5\nb=6\n");
    const QByteArray input = bytes("in.ini");
    {
        FileConnector c(nullptr, true);
        ASSERT_TRUE(start(c, path("in.ini") + QLatin1Char(',') + path("out.ini"), true));
        c.restartConnector(true);
        ASSERT_TRUE(waitFor([&] { return inFile("out.ini", "g/a") == QStringLiteral("<none>"); }));
        EXPECT_EQ(inFile("out.ini", "g/b"), QStringLiteral("<none>"));
        EXPECT_EQ(bytes("in.ini"), input);
        // The values shown stay until the next start.
        EXPECT_EQ(value("g/a"), QStringLiteral("5"));
    }

    // Without an output file, the input file holds the defaults: a reset
    // leaves it alone.
    PropertyDatabase own;
    FileConnector single(nullptr, true);
    ASSERT_TRUE(start(single, path("in.ini"), true, &own));
    single.restartConnector(true);
    settle(single);
    EXPECT_EQ(bytes("in.ini"), input);
    EXPECT_FALSE(log.containing(QStringLiteral("no output file")).isEmpty());
}

// A file-size limit of the process makes every write of a larger file fail
// with EFBIG, also for the super-user: a full medium.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_signal = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_old{};
    sighandler_t m_signal;
};

TEST_F(FileConnectorTest, WriteErrorIsReportedAndTheOldFileStaysWhole)
{
    write("in.ini", "[g]\na=1\nb=2\n");
    write("out.ini", "[g]\nb=20\n");
    FileConnector c(nullptr, true);
    ASSERT_TRUE(start(c, path("in.ini") + QLatin1Char(',') + path("out.ini"), true));
    const QByteArray before = bytes("out.ini");
    const QString longValue(300, QLatin1Char('z'));
    {
        FileSizeLimit full(64);
        set("g/b", longValue);
        ASSERT_TRUE(
            waitFor([&] { return !log.containing(QStringLiteral("could not write settings file")).isEmpty(); }));
    }
    EXPECT_EQ(bytes("out.ini"), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"in.ini", "out.ini"}));
    EXPECT_EQ(value("g/b"), longValue);

    // The medium has room again: the next change is written, and with it
    // the one that failed.
    set("g/a", QStringLiteral("7"));
    ASSERT_TRUE(waitFor([&] { return inFile("out.ini", "g/a") == QStringLiteral("7"); }));
    EXPECT_EQ(inFile("out.ini", "g/b"), longValue);
    EXPECT_EQ(log.containing(QStringLiteral("could not write settings file")).size(), 1);
}

} // namespace
