// The base of every source of values of the user interface (settings files,
// the controller's property tree, the HTTP settings page, ...), and the
// process-wide registry in which connectors are found by name.
//
// A connector lives in a thread of its own. start() begins a 100 ms timer
// there; the first tick opens the source (initConnection) and fills the
// property database and the name table (initProperties), then initDone(bool)
// is emitted. Later ticks read the registered values at five rates; a value
// is also read once right when it is registered.
//
// Lock order: a connector's poll lock first, then the property database's
// lock or the registry's lock; nothing takes a poll lock while it holds one
// of those two. A poll cycle holds the poll lock for the whole cycle.
//
// Life cycle: the creator (event-loop thread) constructs the connector, sets
// connectionString, connects initDone, registers it with appendConnector and
// calls start() once. It is destroyed from another thread than its own; a
// subclass whose destructor frees item records calls stopConnectorThread()
// first, so that no poll runs on a freed item.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <QMap>
#include <QObject>
#include <QString>
#include <QThread>

enum PropertyPollPriority { Poll100ms = 0, Poll500ms = 1, Poll1s = 2, Poll5s = 3, Poll30s = 4 };

class AbstractConnector : public QObject {
    Q_OBJECT

public:
    // Starts the connector's thread with an idle event loop and moves the
    // object into it. An object of another thread cannot be the child of
    // `parent`, so the connector takes no parent: its creator deletes it.
    explicit AbstractConnector(QObject *parent = nullptr);
    ~AbstractConnector() override;

    // Starts the timer in the connector thread and returns once it runs.
    // Called once, from another thread than the connector's.
    virtual void start();
    // Reads one item's value from the source and stores it in the database.
    virtual void pollPropertyValue(void *item) = 0;
    // The item handle of a name, null when the name is unknown.
    virtual void *getInternalPropertyStructureByName(const QString &name);
    // Opens the source; false when it cannot be opened. May block.
    virtual bool initConnection() = 0;
    // Inserts the source's keys into the database and the pollable items
    // into internalStructures; false on failure.
    virtual bool initProperties() = 0;
    // Connector thread. The base writes a debug message only.
    virtual void resetConnector(bool reset);
    // Caller's thread. The base refuses (warning, false).
    virtual bool createNewPropertyIntern(const QString &key, const QString &value);
    virtual bool destroyPropertyIntern(int id);

    // Waits up to `ms` for the end of the initialisation; false on timeout.
    bool waitForInitialized(unsigned long ms);
    // Queues resetConnector(reset) into the connector thread and returns.
    void restartConnector(bool reset);
    // Create or delete a key through the subclass, in the caller's thread.
    bool createNewProperty(const QString &key, const QString &value);
    bool destroyProperty(int id);
    // The source is gone: empties the poll table, emits errorCommunication().
    // Any thread.
    void connectionLost();
    // The registry name of this connector, "no connector" when it has none.
    QString name() const;

    // Polls a known name at a rate (and once at once); a second
    // registration replaces the rate. Unknown names are ignored.
    void registerProperty(const QString &name, PropertyPollPriority priority);
    void unregisterProperty(const QString &name);

    // The registry. The caller keeps ownership of the connectors.
    static void appendConnector(const QString &name, AbstractConnector *connector);
    static AbstractConnector *instance(const QString &name);
    static void removeConnector(const QString &name);

    // What to connect to, in the subclass's form; set before start().
    QString connectionString;

signals:
    void initDone(bool success);
    // After each resetConnector() queued by restartConnector(): whether the
    // reset was done (connector thread).
    void resetDone(bool success);
    void errorCommunication();

public slots:
    // Reads a value once now, registered or not.
    void updateProperty(QString name);
    void resetConnectorInvoker(bool reset);

private slots:
    void stopChildThreads();
    void startPolling();
    void triggerPollPropertyValue(void *prop);
    void initConnector();
    void stopTimer();

protected:
    // Set false by a resetConnector() that could not do its work.
    bool resetSucceeded = true;
    void timerEvent(QTimerEvent *event) override;

    // Stops the timer, ends the connector thread and waits for it; does
    // nothing the second time. Not from the connector thread itself.
    void stopConnectorThread();

    // Set when the application quits or the connector is destroyed; long
    // loops of a subclass end when it is set.
    std::atomic<bool> stopRequested{false};
    // Name -> item handle; filled before initDone, read without a lock after.
    QMap<QString, void *> internalStructures;
    QThread connectorThread;
    // Item -> rate; guarded by pollMutex.
    QMap<void *, PropertyPollPriority> pollMap;
    std::recursive_mutex pollMutex;
    std::mutex initMutex;
    std::condition_variable initCondition;
    // -1 until the first tick has initialised, then 0 to 300. Connector
    // thread only.
    int tickCounter = -1;
    // Milliseconds between ticks; a subclass may change it before start().
    int tickInterval = 100;

private:
    void pollProperties();
    // Queues one call of triggerPollPropertyValue(item) into the connector
    // thread.
    void queueTrigger(void *item);

    int m_timerId = 0;
    bool m_threadStopped = false;
    // Counts the ends of initialisation (under initMutex), so a waiter
    // tells a real wake-up from a spurious one.
    unsigned m_initEnds = 0;

    static QMap<QString, AbstractConnector *> *connectors;
    static std::mutex *accessMutex;
};
