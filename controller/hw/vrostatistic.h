// Statistics module (entity STATISTIC): the scanner's 31 life counters,
// kept in RAM and saved in the counter EEPROM in two banks that are written
// alternately, each with its own CRC-7.
//
// EEPROM image (256 bytes from address 0, little-endian): bank index of the
// bank written last (int32), CRC-7 of bank 0 and of bank 1 (uint16 each),
// bank 0 (31 x uint32 from offset 8), bank 1 (from offset 132).
#pragma once

#include "i2cdev.h"
#include "vrobase.h"
#include "vrolinks.h"

#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>

// Fixed to int: callers pass ids from outside (-1, 31) that the module
// refuses, and every int is a value of the type.
enum VROSTAT : int {
    STAT_SYSTEM_ON_TIME = 0,
    STAT_TRANSPORT_RUN = 1,
    STAT_SYSTEM_START = 2,
    STAT_IMAGE_COUNT = 3,
    STAT_ENTRY_FEEDS_1 = 4,
    STAT_ENTRY_FEEDS_2 = 5,
    STAT_ERASE_STARTS_1 = 6,
    STAT_ERASE_STARTS_2 = 7,
    STAT_ERASE_RUN_1 = 8,
    STAT_ERASE_RUN_2 = 9,
    STAT_ERROR_TRANSPORT_TIMEOUT = 10,
    STAT_ERROR_EXIT_BLOCKED = 11,
    STAT_ERROR_ERASOR = 12,
    STAT_ERROR_ENTRY_BLOCKED = 13,
    // Counters of the scanner models.
    STAT_LASER_SMOT_ENDURANCE = 11, // Tarsel: in place of the exit counter
    STAT_ENTRY_FEEDS_3 = 16,
    STAT_ENTRY_FEEDS_4 = 17,
    STAT_LAST_SERVICE_ON_TIME = 18,
    STAT_LAST_SERVICE_TRANSPORT_RUN = 19,
    STAT_LAST_SERVICE_DATE = 20,
    STAT_COUNT = 31,
};

// CRC-7 of MMC and SD cards: x^7 + x^3 + 1, initial 0, MSB first.
uint8_t statisticCrc7(const uint8_t *data, size_t length);

class VROStatistic : public VROBase, public VROStatisticLink {
public:
    VROStatistic();
    ~VROStatistic() override;

    int execute() override;
    int report(ini2 *document, int index, int verbosity) override;
    int setProperty(int i, int v) override; // -2: not through the property interface
    // The counters are read under the statistic's lock: the image thread
    // counts while the main loop and the protocol read them.
    using VROBase::getProperty;
    int getProperty(int i, int *out) override;
    void initProps() override;

    virtual int Restore();
    virtual int Backup();
    virtual void Event(VROSTAT id, int increment, int error);
    virtual unsigned long getEvent(VROSTAT id);
    virtual int Memorize(VROSTAT id, unsigned long value);
    virtual int clearMemory(VROSTAT id);
    virtual unsigned long getMemory(VROSTAT id);
    // What counter 0 (on-time, s) or 1 (transport run, mm) has counted since
    // the last maintenance (action 40 keeps its value in counters 18 and
    // 19): the counter less its last-service value, or the whole counter
    // when a repair set it back below that value. Other ids: the counter.
    unsigned long sinceLastService(VROSTAT id);
    // True when the transport has run the maintenance distance (metres;
    // below 0 taken as 0) since the last maintenance.
    bool transportMaintenanceDue(long metres);

    void StatClear() override;

    // The counter EEPROM; the module owns it.
    void setEepromDevice(i2cDev16 *device);
    bool hasCounters() const { return counters != nullptr; }
    int getNextBank() const { return nextBank; }

protected:
    // Seconds of the on-time count. A steady clock, so that setting the
    // system date neither adds the jump to the on-time nor, set back, takes
    // it off (a counter below the jump would wrap to about 4 billion).
    virtual time_t wallClock();
    // Pause after each EEPROM write (the write cycle of the chip).
    virtual void writePause();

    // Replaces the published names by the counters every scanner model
    // names alike (on-time, transport, starts, images, eraser, the error
    // counters and the last-service counters) and the model's own.
    void useModelCounterNames(std::initializer_list<std::pair<const int, const char *>> own);

    // Published counters: id -> name (names must outlive the module).
    std::map<int, const char *> names;
    // wallClock() at the last on-time update (taken at construction).
    time_t lastStamp;

private:
    int fail(const char *function, int code);

    std::recursive_mutex lock;
    uint8_t image[256];
    long work[STAT_COUNT];
    long *counters = nullptr;
    uint32_t shadow[2][STAT_COUNT];
    bool shadowKnown[2] = {false, false};
    int nextBank = -1;
    std::unique_ptr<i2cDev16> eeprom;
};
