/*
 * Reads the property list of a Modbus TCP server into the property database. initConnection()
 * builds the master and connects, initProperties() then walks the server's list, and
 * pollPropertyValue() reads one property through a handle such as the walk stores in
 * internalStructures. The exchanges block, so the stop flag is shared with the master and tested
 * between them, which lets shutdown end a walk early. The master belongs to the connector's thread
 * and has to be deleted there while that thread runs.
 */
#include "modbustcpconnector.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSet>
#include <QThread>
#include <QUrl>

#include "genericvaluerecord.h"
#include "modbustcpmaster.h"
#include "propertydatabase.h"
#include "threadhandoff.h"

namespace {

// The item handle of a property carries its index plus one, so that the
// property with index 0 has a handle that is not null.
void *handleOf(quint16 index)
{
    // Index 0 becomes handle 1 and 65535 becomes 65536; indexOf() takes the one off again. A null
    // handle therefore means no property.
    return reinterpret_cast<void *>(quintptr(index) + 1);
}

quint16 indexOf(void *handle)
{
    return quint16(reinterpret_cast<quintptr>(handle) - 1);
}

} // namespace

ModbusTcpConnector::ModbusTcpConnector(QObject *parent) : AbstractConnector(parent)
{
    qDebug() << "ModbusTcpConnector created in thread" << QThread::currentThreadId();
    stopRequested = false;
    // Directly, in the quitting thread: the connector's own thread may be
    // busy in the walk and would see a queued request only after it.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ModbusTcpConnector::stopChildThreads, Qt::DirectConnection);
    connect(PropertyDatabase::getInstance(), &PropertyDatabase::changed, this,
            &ModbusTcpConnector::updateDeviceProperty);
}

ModbusTcpConnector::~ModbusTcpConnector()
{
    stopRequested = true;
    // The master and its socket belong to the connector thread; the stop
    // flag ends a walk and its waits first.
    if (connectorThread.isRunning() && QThread::currentThread() != &connectorThread) {
        threadHandoffRelease();
        // The call waits for the other thread and would block for ever if made on that thread
        // itself, hence the test above. The method is named as text, so renaming releaseMaster()
        // breaks this only at run time.
        QMetaObject::invokeMethod(this, "releaseMaster", Qt::BlockingQueuedConnection);
        threadHandoffAcquire();
    }
    stopConnectorThread();
    // Does the deleting when the branch above was not taken; otherwise m_master is already null
    // and this has no effect.
    releaseMaster();
}

void ModbusTcpConnector::releaseMaster()
{
    delete m_master;
    m_master = nullptr;
}

void ModbusTcpConnector::stopChildThreads()
{
    stopRequested = true;
}

bool ModbusTcpConnector::serverAddress(const QString &connection, QString *host, quint16 *port)
{
    const QUrl url(connection, QUrl::StrictMode);
    // A bare "device:502" is refused: QUrl takes the part before the colon as the scheme and finds
    // no host. The results are written only on success, and a URL without a port gives
    // DefaultPort.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    *host = url.host();
    *port = quint16(url.port(DefaultPort));
    return true;
}

bool ModbusTcpConnector::initConnection()
{
    QString host;
    quint16 port = DefaultPort;
    if (!serverAddress(connectionString, &host, &port)) {
        qDebug() << "Firmware URL ist NOT VALID: " << connectionString;
        return false;
    }
    // A repeated connect drops the earlier master first, so the connector owns one at most.
    releaseMaster();
    m_master = new ModbusTcpMaster(this);
    m_master->setStopFlag(&stopRequested);
    m_master->setTimeout(exchangeTimeout);
    if (m_master->waitForConnectToSlave(host, port))
        return true;
    qCritical() << "ModbusTcpConnector::run(): Device connect failed.";
    return false;
}

bool ModbusTcpConnector::initProperties()
{
    if (!m_master)
        return false;
    return walkProperties();
}

bool ModbusTcpConnector::walkProperties()
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    m_master->waitForWriteMultipleRegisters(IteratorRegister, QVector<quint16>{0, 0}, nullptr);
    // Indices are 16 bits wide and 65535 ends the list, so a server that
    // names no index twice ends within 65535 steps.
    QSet<quint16> seen;
    for (;;) {
        if (stopRequested) {
            qDebug() << "ModbusTcpConnector: property walk stopped after" << seen.size() << "properties";
            return true;
        }
        // No index is written inside the loop: it relies on each read of the iterator giving a new
        // one. With names for all, the answers 4, 9, 65535 store two properties and return true;
        // 4, 9, 4 return false, and the two stored stay in the database.
        const QVector<quint16> iterator = m_master->waitForReadHoldingRegisters(IteratorRegister, 2, nullptr);
        // Tested before the answer is judged, as an exchange cut short by the stop could look like
        // an invalid response; continue leads back to the test that ends the walk with true.
        if (stopRequested)
            continue;
        if (iterator.size() != 2) {
            qCritical() << "ModbusTcpConnector::pollInitialPropertyMap(): Invalid response after reading iterator "
                           "property."
                        << iterator.size();
            return false;
        }
        const quint16 index = iterator.at(0);
        if (index == EndOfList)
            return true;
        if (seen.contains(index)) {
            qCritical() << "ModbusTcpConnector::pollInitialPropertyMap(): the iterator names property" << index
                        << "a second time; the list has no end mark.";
            return false;
        }
        seen.insert(index);
        const QString name = m_master->waitForReadPropertyName(index, nullptr);
        const QString text = m_master->waitForReadPropertyString(index, nullptr);
        if (stopRequested)
            continue;
        if (name.isEmpty()) {
            qWarning() << "ModbusTcpConnector::pollInitialPropertyMap(): no name for property" << index;
            continue;
        }
        GenericValueRecord record;
        record.value = text;
        db->insert(name, record);
        internalStructures.insert(name, handleOf(index));
    }
}

void ModbusTcpConnector::pollPropertyValue(void *item)
{
    if (!m_master || !item)
        return;
    m_master->waitForReadPropertyString(indexOf(item), nullptr);
}

void ModbusTcpConnector::updateDeviceProperty(int)
{
    // A property changed on this side is not written to the device.
    qDebug() << "Received unsupported device property update request.";
}

ScopedMutex::ScopedMutex(QMutex *mutex) : m_mutex(mutex)
{
    // A null mutex is only logged, here and in the destructor, so the guarded block then runs
    // without a lock.
    if (!m_mutex) {
        qCritical() << "ScopedMutex::ScopedMutex(): Switch must not be 0!";
        return;
    }
    m_mutex->lock();
}

ScopedMutex::~ScopedMutex()
{
    if (!m_mutex) {
        qCritical() << "ScopedMutex::~ScopedMutex(): Switch must not be 0!";
        return;
    }
    m_mutex->unlock();
}
