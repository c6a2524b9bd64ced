// A settings-file connector of a test (writeable, as "PropConnector" is):
// started over an input and an output file on the program's database and
// registered under its name once it has read them. settle() returns once
// the connector thread has written every change the database announced
// before the call; stop() (also the destructor's) settles, takes it out of
// the registry and ends it.
#pragma once

#include <memory>

#include <QCoreApplication>
#include <QString>

#include "connectorwatch.h"
#include "fileconnector.h"
#include "threadhandoff.h"
#include "waitfor.h"

class TestFileConnector {
public:
    explicit TestFileConnector(const QString &name = QStringLiteral("PropConnector")) : m_name(name) {}
    ~TestFileConnector() { stop(); }
    TestFileConnector(const TestFileConnector &) = delete;
    TestFileConnector &operator=(const TestFileConnector &) = delete;

    // False when the connector did not come up in time or failed.
    bool start(const QString &input, const QString &output)
    {
        stop();
        m_connector = std::make_unique<FileConnector>(nullptr, true);
        m_connector->connectionString = input + QLatin1Char(',') + output;
        ConnectorWatch watch;
        watch.watch(*m_connector);
        m_connector->start();
        if (!waitFor([&] { return watch.inits == 1; }) || !watch.success)
            return false;
        AbstractConnector::appendConnector(m_name, m_connector.get());
        return true;
    }

    void settle()
    {
        if (!m_connector)
            return;
        QCoreApplication::processEvents();
        threadHandoffRelease();
        QMetaObject::invokeMethod(
            m_connector.get(), [] {}, Qt::BlockingQueuedConnection);
        threadHandoffAcquire();
    }

    void stop()
    {
        if (!m_connector)
            return;
        settle();
        if (AbstractConnector::instance(m_name) == m_connector.get())
            AbstractConnector::removeConnector(m_name);
        m_connector.reset();
    }

    FileConnector *get() const { return m_connector.get(); }
    FileConnector *operator->() const { return m_connector.get(); }
    explicit operator bool() const { return bool(m_connector); }

private:
    QString m_name;
    std::unique_ptr<FileConnector> m_connector;
};
