/*
 * Runs each connector as an object living in its own thread, where a timer drives everything: the
 * first tick initialises the connection and properties, and later ticks poll the registered
 * properties at their rates. Other threads reach it through queued or blocking calls into that
 * thread, while the poll table is shared under pollMutex. start() has to be called before anything
 * is initialised or polled periodically, and stopConnectorThread() ends the timer and then the
 * thread. A process-wide registry, under a lock of its own, finds connectors by name.
 */
#include "abstractconnector.h"

#include <chrono>

#include <QCoreApplication>
#include <QDebug>
#include <QTimerEvent>
#include <QVariant>

#include "genericvalueinfomanager.h"
#include "propertydatabase.h"
#include "threadhandoff.h"

namespace {

// The registry's lock, made on first use so that a static initialiser of
// another file may already register a connector.
std::mutex *registryMutex()
{
    // Never deleted, so the lock is still there for code that runs while static objects are being
    // destroyed.
    static std::mutex *const mutex = new std::mutex;
    return mutex;
}

// The poll level of tick c: the highest rate due on it.
int pollLevel(int c)
{
    // The tests must go from the slowest rate to the fastest, since a multiple of 50 is also one
    // of 10 and 5: tick 50 gives Poll5s, tick 20 Poll1s and tick 7 Poll100ms.
    if (c % 300 == 0)
        return Poll30s;
    if (c % 50 == 0)
        return Poll5s;
    if (c % 10 == 0)
        return Poll1s;
    if (c % 5 == 0)
        return Poll500ms;
    return Poll100ms;
}

// 300 is a multiple of every divisor in pollLevel(), so restarting the count after it shifts no
// rate.
constexpr int TicksPerRound = 300;

// Whether a key's value must not appear in a log line: its meta-information
// or its stored record says it is confidential.
bool isConfidentialKey(const QString &key)
{
    const auto info = GenericValueInfoManager::getInstance()->getDefaultRecord(key);
    if (info && info->confidential)
        return true;
    return PropertyDatabase::getInstance()->find(key).confidential;
}

} // namespace

// A null pointer constant is set before any static initialiser runs, so a map made early by
// appendConnector() is not overwritten here.
QMap<QString, AbstractConnector *> *AbstractConnector::connectors = nullptr;
// Set during dynamic initialisation and possibly still null when another file's initialiser
// registers a connector, which is why the registry methods call registryMutex() instead.
std::mutex *AbstractConnector::accessMutex = registryMutex();

// The parent is dropped on purpose: Qt cannot move an object that has a parent to another thread.
AbstractConnector::AbstractConnector(QObject *) : QObject(nullptr)
{
    qRegisterMetaType<QVariant *>("QVariant*");
    connectorThread.setObjectName(QStringLiteral("connector"));
    moveToThread(&connectorThread);
    connectorThread.start(QThread::InheritPriority);
    // The object now lives in connectorThread, so a quit signal from the application's thread is
    // delivered through the connector's event loop.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AbstractConnector::stopChildThreads);
}

AbstractConnector::~AbstractConnector()
{
    // A QThread must not be destroyed while it runs. The derived part is already gone at this
    // point, so a class whose polling uses its own members has to stop the thread in its own
    // destructor; the call here then returns at once.
    stopConnectorThread();
}

void AbstractConnector::stopConnectorThread()
{
    if (m_threadStopped)
        return;
    m_threadStopped = true;
    stopRequested = true;
    // From the connector's own thread both the blocking call and wait() below would wait for
    // themselves forever.
    if (QThread::currentThread() == &connectorThread) {
        qCritical() << "AbstractConnector::stopConnectorThread(): called in the connector's own thread";
        return;
    }
    // Without a running event loop nobody would answer the blocking call.
    if (!connectorThread.isRunning())
        return;
    // Timers can only be stopped in the thread that runs them.
    threadHandoffRelease();
    // The order matters: the timer is killed while the event loop still serves calls, then the
    // loop is told to end, then the thread is awaited.
    QMetaObject::invokeMethod(this, "stopTimer", Qt::BlockingQueuedConnection);
    connectorThread.quit();
    connectorThread.wait();
    threadHandoffAcquire();
}

void AbstractConnector::stopTimer()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void AbstractConnector::start()
{
    // A blocking queued call to one's own thread would deadlock, so the work is done directly.
    // From elsewhere start() returns once the timer is set, not once the connector is initialised;
    // initDone reports that. The thread must still be running.
    if (QThread::currentThread() == &connectorThread) {
        startPolling();
        return;
    }
    threadHandoffRelease();
    QMetaObject::invokeMethod(this, "startPolling", Qt::BlockingQueuedConnection);
    threadHandoffAcquire();
}

void AbstractConnector::startPolling()
{
    qDebug() << "AbstractConnector::startPolling()";
    // -1 marks that initialisation is still due, so calling start() again initialises the
    // connector again on the next tick. The old timer is killed first, as two timers would double
    // the poll rate.
    tickCounter = -1;
    if (m_timerId != 0)
        killTimer(m_timerId);
    m_timerId = startTimer(tickInterval);
}

void AbstractConnector::timerEvent(QTimerEvent *)
{
    if (tickCounter >= 0) {
        pollProperties();
        return;
    }
    {
        // The lock is held through the whole initialisation, including the emission of initDone,
        // so a directly connected slot must not call waitForInitialized().
        std::lock_guard<std::mutex> lock(initMutex);
        initConnector();
        ++m_initEnds;
        initCondition.notify_all();
    }
    // Set after a failed initialisation too; later ticks then poll whatever pollMap holds.
    tickCounter = 0;
}

void AbstractConnector::initConnector()
{
    qDebug() << "AbstractConnector::initConnector()";
    // Properties are set up only on a working connection. Each way out emits initDone once, with
    // the outcome.
    if (!initConnection()) {
        qCritical() << "AbstractConnector::run(): initialization of connection failed.";
        threadHandoffRelease();
        emit initDone(false);
        return;
    }
    if (!initProperties()) {
        qCritical() << "AbstractConnector::run(): initialization of proporties failed.";
        threadHandoffRelease();
        emit initDone(false);
        return;
    }
    threadHandoffRelease();
    emit initDone(true);
}

void AbstractConnector::pollProperties()
{
    // The mutex is recursive so that a poll may register or unregister properties from this
    // thread. Other threads that do so wait until the whole pass is over.
    std::unique_lock<std::recursive_mutex> lock(pollMutex);
    if (pollMap.isEmpty())
        return;
    // Counts from 1 to 300, so tick 0 is never polled. While the table is empty the count stands
    // still.
    const int c = ++tickCounter;
    const int level = pollLevel(c);
    // A poll may empty the table (connectionLost) or, from this thread,
    // change it: walk a copy and poll only what is still registered.
    const QMap<void *, PropertyPollPriority> visit = pollMap;
    for (auto it = visit.cbegin(); it != visit.cend(); ++it) {
        const int priority = it.value();
        void *item = it.key();
        // Relies on the priorities growing from the fastest to the slowest rate: at tick 10 the
        // level is Poll1s, so the 100 ms, 500 ms and 1 s properties are read and the slower ones
        // are skipped.
        if (priority < Poll100ms || priority > Poll30s || priority > level || !item)
            continue;
        if (!pollMap.contains(item))
            continue;
        pollPropertyValue(item);
        if (pollMap.isEmpty())
            break;
    }
    lock.unlock();
    // Back to 0 and not to -1, which would start another initialisation.
    if (tickCounter == TicksPerRound)
        tickCounter = 0;
}

void AbstractConnector::queueTrigger(void *item)
{
    threadHandoffRelease();
    // Queued even when called from the connector's own thread, so the read happens after the
    // current work. The structure behind the pointer must still exist by then, and pollMap is not
    // consulted: a property unregistered in the meantime is still read once.
    QMetaObject::invokeMethod(this, "triggerPollPropertyValue", Qt::QueuedConnection, Q_ARG(void *, item));
}

void AbstractConnector::triggerPollPropertyValue(void *prop)
{
    // updateProperty() queues a null pointer for an unknown name, and it is dropped here.
    if (prop)
        pollPropertyValue(prop);
}

void *AbstractConnector::getInternalPropertyStructureByName(const QString &name)
{
    return internalStructures.value(name, nullptr);
}

void AbstractConnector::registerProperty(const QString &name, PropertyPollPriority priority)
{
    qDebug() << "registerProperty"
             << "   registerProperty('" << name << "');";
    void *item = getInternalPropertyStructureByName(name);
    if (!item)
        return;
    std::lock_guard<std::recursive_mutex> lock(pollMutex);
    // Registering a property again replaces its priority. The trigger reads it soon afterwards, so
    // that a 30-second property does not wait for its first turn.
    pollMap.insert(item, priority);
    queueTrigger(item);
}

void AbstractConnector::unregisterProperty(const QString &name)
{
    qDebug() << "unregisterProperty"
             << "   unregisterProperty('" << name << "');";
    void *item = getInternalPropertyStructureByName(name);
    if (!item)
        return;
    std::lock_guard<std::recursive_mutex> lock(pollMutex);
    // Ends the periodic reads only; the structure stays known by name, so updateProperty() can
    // still read it.
    pollMap.remove(item);
}

void AbstractConnector::updateProperty(QString name)
{
    qDebug() << "void AbstractConnector::updateProperty(const QString&)" << this->name() << name;
    // One read outside the schedule; the property need not be registered for polling.
    void *item = getInternalPropertyStructureByName(name);
    queueTrigger(item);
}

void AbstractConnector::connectionLost()
{
    qCritical() << "AbstractConnector::connectionLost()";
    {
        std::lock_guard<std::recursive_mutex> lock(pollMutex);
        // The timer keeps running, but the passes do nothing until properties are registered
        // again. This lock is given up before the signal, though a call from inside a poll still
        // has the lock of pollProperties() around it.
        pollMap = QMap<void *, PropertyPollPriority>();
    }
    threadHandoffRelease();
    emit errorCommunication();
}

bool AbstractConnector::waitForInitialized(unsigned long ms)
{
    std::unique_lock<std::mutex> lock(initMutex);
    // Waits for an initialisation that ends after this point; one that ended earlier does not
    // count. With a count of 1, the wait ends when it becomes 2. True means only that it ended, as
    // a failed one counts too; false means the time ran out.
    const unsigned ends = m_initEnds;
    return initCondition.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_initEnds != ends; });
}

void AbstractConnector::restartConnector(bool reset)
{
    qDebug() << "restartConnector"
             << " restartConnector('" << name() << "');";
    threadHandoffRelease();
    // Returns before the reset has happened; resetDone brings the outcome.
    const bool queued = QMetaObject::invokeMethod(this, "resetConnectorInvoker", Qt::QueuedConnection,
                                                  Q_ARG(bool, reset));
    qDebug() << "invokeMethod return " << queued;
}

void AbstractConnector::resetConnectorInvoker(bool reset)
{
    qDebug() << "resetConnectorInvoker";
    // resetConnector() returns nothing, so the outcome travels in this flag: it is reported as
    // success unless something clears it during the call.
    resetSucceeded = true;
    resetConnector(reset);
    emit resetDone(resetSucceeded);
}

void AbstractConnector::resetConnector(bool)
{
    qDebug() << "resetConnector";
}

bool AbstractConnector::createNewProperty(const QString &key, const QString &value)
{
    // Only the log text is masked; the real value is passed on.
    const QString shown = isConfidentialKey(key) ? QString::fromLatin1(MaskedValue) : value;
    qDebug() << "createNewProperty"
             << "new: " << key << "=" << shown;
    return createNewPropertyIntern(key, value);
}

bool AbstractConnector::destroyProperty(int id)
{
    qDebug() << "destroyProperty"
             << "delete: " << id;
    return destroyPropertyIntern(id);
}

bool AbstractConnector::createNewPropertyIntern(const QString &key, const QString &)
{
    // Refuses the request, and logs the key but not the value, which has not been checked for
    // confidentiality at this point.
    qWarning() << "createNewPropertyIntern"
               << "Connector " << name()
               << "does not support manual inserting of keys to the PropertyDatabase. Key: " << key;
    return false;
}

bool AbstractConnector::destroyPropertyIntern(int)
{
    qWarning() << "destroyPropertyIntern"
               << "Connector " << name() << "does not support manual deletion of keys from the PropertyDatabase.";
    return false;
}

void AbstractConnector::stopChildThreads()
{
    // Only raises the flag; the timer and the event loop run on until stopConnectorThread().
    stopRequested = true;
}

QString AbstractConnector::name() const
{
    // The registry's lock is not recursive, so name() must not be called while it is held. The map
    // is searched by pointer, and a connector that is not registered gets the fallback text.
    std::lock_guard<std::mutex> lock(*registryMutex());
    if (connectors) {
        for (auto it = connectors->constBegin(); it != connectors->constEnd(); ++it) {
            if (it.value() == this)
                return it.key();
        }
    }
    return QStringLiteral("no connector");
}

void AbstractConnector::appendConnector(const QString &name, AbstractConnector *connector)
{
    std::lock_guard<std::mutex> lock(*registryMutex());
    if (!connectors)
        connectors = new QMap<QString, AbstractConnector *>;
    // The first registration of a name wins. The later connector is left out with only a warning
    // in the log, so the caller gets no sign of it.
    if (connectors->contains(name)) {
        qWarning() << "AbstractConnector::appendConnector(): Connector" << name << "already existing.";
        return;
    }
    qDebug() << "AbstractConnector::appendConnector(): Appending new connector" << name;
    connectors->insert(name, connector);
}

AbstractConnector *AbstractConnector::instance(const QString &name)
{
    std::lock_guard<std::mutex> lock(*registryMutex());
    if (!connectors)
        connectors = new QMap<QString, AbstractConnector *>;
    const auto it = connectors->constFind(name);
    if (it == connectors->constEnd()) {
        qCritical() << "AbstractConnector::instance(): Connector" << name << "is not registered.";
        return nullptr;
    }
    // The lock ends with this call and the registry does not own the connector, so the caller must
    // make sure it outlives the use of the pointer.
    return it.value();
}

void AbstractConnector::removeConnector(const QString &name)
{
    std::lock_guard<std::mutex> lock(*registryMutex());
    if (!connectors || !connectors->contains(name)) {
        qWarning() << "AbstractConnector::removeConnector(): Connector" << name << "not found.";
        return;
    }
    qDebug() << "AbstractConnector::removeConnector(): removing Connector" << name << ".";
    // Drops the entry without deleting the connector. The destructor does not do this, so the name
    // has to be removed before the object is destroyed, or instance() would hand out a dangling
    // pointer.
    connectors->remove(name);
}
