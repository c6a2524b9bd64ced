#include "storagecard.h"

#include "scannerpath.h"
#include "zqtools.h"

#include <cerrno>
#include <sys/mount.h>

uint64_t StorageCard::freeBytes(const std::string &realPath)
{
    return DiskFree(realPath.c_str());
}

// ---------------------------------------------------------------------------
// The scanner's card slot
// ---------------------------------------------------------------------------

bool LinuxStorageCard::isPresent(const char *monitorPoint)
{
    return monitorPoint && exists(scannerPath(monitorPoint).c_str());
}

// Below a path root (tests, a desk run) the machine's own mounts are never
// touched: the real slot refuses, and the simulated card stands in.
static bool underPathRoot()
{
    return !scannerRoot().empty();
}

int LinuxStorageCard::mount(const char *device, const char *mountPoint, const char *fileSystem, const char *options)
{
    if (!device || !mountPoint || !fileSystem)
        return EINVAL;
    if (underPathRoot())
        return EPERM;
    const std::string target = scannerPath(mountPoint);
    if (::mount(scannerPath(device).c_str(), target.c_str(), fileSystem, 0, options) != 0)
        return errno ? errno : EIO;
    return 0;
}

int LinuxStorageCard::unmount(const char *mountPoint)
{
    if (!mountPoint)
        return EINVAL;
    if (underPathRoot())
        return EPERM;
    if (::umount2(scannerPath(mountPoint).c_str(), MNT_FORCE) != 0)
        return errno ? errno : EIO;
    return 0;
}

std::string LinuxStorageCard::mediaFolder(const char *mountPoint)
{
    return scannerPath(mountPoint ? mountPoint : "");
}

// ---------------------------------------------------------------------------
// Simulated card
// ---------------------------------------------------------------------------

SimulatedStorageCard::SimulatedStorageCard(const std::string &monitorPoint, const std::string &folder)
    : m_monitorPoint(monitorPoint), m_folder(folder)
{}

std::string SimulatedStorageCard::folder() const
{
    return scannerPath(m_folder);
}

bool SimulatedStorageCard::isPresent(const char *monitorPoint)
{
    return monitorPoint && exists(scannerPath(monitorPoint).c_str());
}

int SimulatedStorageCard::mount(const char *, const char *, const char *, const char *)
{
    if (!exists(scannerPath(m_monitorPoint).c_str()))
        return ENODEV;
    if (m_breakError != 0)
        return m_breakError;
    if (m_mounted)
        return EBUSY;
    // Nothing is made through a link that stands for a folder on the way.
    if (makeFolderWithoutLinks(m_folder) != 0)
        return errno == ELOOP || errno == ENOTDIR ? EPERM : EIO;
    m_mounted = true;
    ++m_mountCount;
    return 0;
}

int SimulatedStorageCard::unmount(const char *)
{
    if (!m_mounted)
        return EINVAL;
    m_mounted = false;
    return 0;
}

std::string SimulatedStorageCard::mediaFolder(const char *)
{
    const std::string path = folder();
    makeFolderWithoutLinks(m_folder);
    return path;
}

uint64_t SimulatedStorageCard::freeBytes(const std::string &realPath)
{
    return m_full ? 0 : StorageCard::freeBytes(realPath);
}

void SimulatedStorageCard::insert()
{
    makeFolderWithoutLinks(m_monitorPoint);
}

void SimulatedStorageCard::remove()
{
    // Like the kernel, the simulation keeps a mount whose card was pulled
    // until it is unmounted.
    remove_ex_recursive(scannerPath(m_monitorPoint).c_str());
}
