// Access to the removable storage card of the image pool.
//
// The pool asks whether the card sits in its slot, mounts it at the mount
// point, unmounts it when it is pulled, and asks where the files of the
// mounted card are found. All paths handed in are the system's fixed paths
// ("/mnt/card", "/sys/block/mmcblk1"); the implementations map them with
// scannerPath().
//
// LinuxStorageCard is the card of the scanner: presence is the monitor path
// of the block device, mounting is mount(2) and unmounting a forced
// umount2(2); below a path root (SCANNER_ROOT) both refuse with EPERM. SimulatedStorageCard stands for the card where the machine has
// none (demo mode, tests): presence is the monitor path below the path root,
// and "mounting" makes the card's own folder the storage. Tests and the demo
// insert, remove, fill up and break it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class StorageCard {
public:
    virtual ~StorageCard() = default;

    // True while the card is in its slot (the monitor path exists).
    virtual bool isPresent(const char *monitorPoint) = 0;
    // Mounts the device at the mount point: 0, or the error number of the
    // failure (EBUSY when something is mounted there already).
    virtual int mount(const char *device, const char *mountPoint, const char *fileSystem, const char *options) = 0;
    // Forced unmount: 0 or the error number.
    virtual int unmount(const char *mountPoint) = 0;
    // Real folder in which the files of the card mounted at the mount point
    // appear.
    virtual std::string mediaFolder(const char *mountPoint) = 0;
    // Free bytes of the file system that holds the real path (0 when unknown).
    virtual uint64_t freeBytes(const std::string &realPath);
};

class LinuxStorageCard : public StorageCard {
public:
    bool isPresent(const char *monitorPoint) override;
    int mount(const char *device, const char *mountPoint, const char *fileSystem, const char *options) override;
    int unmount(const char *mountPoint) override;
    std::string mediaFolder(const char *mountPoint) override;
};

class SimulatedStorageCard : public StorageCard {
public:
    // monitorPoint: the fixed path whose existence means "card inserted";
    // folder: the fixed path of the folder that holds the card's files.
    explicit SimulatedStorageCard(const std::string &monitorPoint = "/sys/block/mmcblk1",
                                  const std::string &folder = "/mnt/simcard");

    bool isPresent(const char *monitorPoint) override;
    // ENODEV without a card, EBUSY when mounted already, the break error
    // when broken; else the card counts as mounted.
    int mount(const char *device, const char *mountPoint, const char *fileSystem, const char *options) override;
    // EINVAL when nothing is mounted.
    int unmount(const char *mountPoint) override;
    // The card's folder (created when missing).
    std::string mediaFolder(const char *mountPoint) override;
    // 0 while the card is full, else the free space of the folder.
    uint64_t freeBytes(const std::string &realPath) override;

    // ---- the card's own controls ----
    // Puts the card into its slot (creates the monitor path) / pulls it
    // (removes the monitor path; the files in its folder stay on the card).
    void insert();
    void remove();
    // A full card reports no free space; writers that honour isFull() fail.
    void setFull(bool full) { m_full = full; }
    bool isFull() const { return m_full; }
    // Mounting fails with this error number (0: the card works again).
    void breakCard(int error = 5 /* EIO */) { m_breakError = error; }
    bool isMounted() const { return m_mounted; }
    int mountCount() const { return m_mountCount; }
    // Real path of the card's folder.
    std::string folder() const;

private:
    std::string m_monitorPoint;
    std::string m_folder;
    std::atomic<bool> m_full{false};
    std::atomic<int> m_breakError{0};
    std::atomic<bool> m_mounted{false};
    std::atomic<int> m_mountCount{0};
};
