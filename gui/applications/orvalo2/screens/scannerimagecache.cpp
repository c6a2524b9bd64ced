#include "scannerimagecache.h"

#include <QDebug>

#include "abstractconnector.h"
#include "dcpvrocommand.h"
#include "guialarmobserver.h"

ScannerImageCache *ScannerImageCache::m_pInstance = nullptr;

namespace {

DcpVroCommand *commandConnector()
{
    auto *command = qobject_cast<DcpVroCommand *>(AbstractConnector::instance(QStringLiteral("Command")));
    if (!command)
        printCritical("ScannerImageCache", __LINE__, "command", "no command connector");
    return command;
}

// The card's image ids; false when the list could not be read.
bool readIds(DcpVroCommand *command, QList<unsigned long> &ids, const char *operation)
{
    const int rc = command->getImageList(ids);
    if (rc != 0) {
        qWarning().noquote() << operation << "the image list could not be read:" << rc;
        return false;
    }
    return true;
}

} // namespace

ScannerImageCache *ScannerImageCache::getInstance()
{
    if (!m_pInstance)
        m_pInstance = new ScannerImageCache;
    return m_pInstance;
}

bool ScannerImageCache::testIfChanged() const
{
    DcpVroCommand *command = commandConnector();
    if (!command)
        return false;
    QList<unsigned long> ids;
    if (!readIds(command, ids, "testIfChanged"))
        return false;
    if (ids.size() != m_images.size())
        return true;
    for (unsigned long id : std::as_const(ids))
        if (!m_images.contains(static_cast<unsigned int>(id)))
            return true;
    return false;
}

void ScannerImageCache::refresh()
{
    DcpVroCommand *command = commandConnector();
    if (!command)
        return;
    QList<unsigned long> ids;
    if (!readIds(command, ids, "refresh"))
        return;
    QMap<unsigned int, ImageData> kept;
    kept.swap(m_images);
    // A new image's record starts as a copy of one fresh record and is
    // fetched in its place in the map: a record made from the
    // meta-information, and copied into the map after its fetch, cost
    // more than the fetch's exchanges on a full card.
    const ImageData fresh;
    for (unsigned long listed : std::as_const(ids)) {
        const auto id = static_cast<unsigned int>(listed);
        const auto cached = kept.constFind(id);
        if (cached != kept.constEnd()) {
            m_images.insert(id, cached.value());
            continue;
        }
        const auto slot = m_images.insert(id, fresh);
        if (command->getImageMetaData(listed, slot.value()) != 0)
            m_images.erase(slot);
    }
}

QList<ImageData> ScannerImageCache::getImageList() const
{
    return m_images.values();
}

void ScannerImageCache::invalidate(unsigned int id)
{
    m_images.remove(id);
}

void ScannerImageCache::invalidateAll()
{
    m_images.clear();
}

void ScannerImageCache::update(unsigned int id, const ImageData &record)
{
    m_images.insert(id, record);
}
