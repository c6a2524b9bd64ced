/*
 * Counts scanner events in RAM and saves them in an EEPROM with two checksummed banks. execute
 * restores the counters, publishes them as properties and counts the start, then adds on-time and
 * saves at each state timeout. The pointer counters switches the counting: it is null until a
 * restore or a clear with an EEPROM sets it, and again after a failed save; meanwhile events are
 * dropped and getEvent gives 0. The mutex is recursive because methods such as Event and Memorize
 * call Backup while holding it.
 */
#include "vrostatistic.h"

#include "ini2.h"
#include "zqcompat.h"

#include <climits>
#include <cstring>
#include <ctime>

namespace {

// Bank 0 covers bytes 8 to 131 and bank 1 bytes 132 to 255, so together they fill the image behind
// its 8-byte header.
const unsigned kBankArea[2] = {8, 132};
const size_t kBankBytes = 4 * STAT_COUNT; // 124

uint32_t getLe32(const uint8_t *b)
{
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

void putLe32(uint8_t *b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

uint8_t statisticCrc7(const uint8_t *data, size_t length)
{
    uint8_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool in = (data[i] >> bit) & 1;
            const bool top = (crc >> 6) & 1;
            // The mask drops x^7, and 0x09 is the remaining x^3 + 1. The single byte 0x01 gives
            // 0x09: seven zero bits leave 0, then the last bit differs from the top bit.
            crc = static_cast<uint8_t>((crc << 1) & 0x7F);
            if (in != top)
                crc ^= 0x09;
        }
    }
    return crc;
}

VROStatistic::VROStatistic()
{
    setEntity(ENTITY_STATISTIC);
    std::memset(image, 0, sizeof image);
    std::memset(work, 0, sizeof work);
    std::memset(shadow, 0, sizeof shadow);
    names = {
        {0, "SystemOnTime_s"},
        {1, "TransportRun_mm"},
        {2, "SystemStart"},
        {3, "ImageCount"},
        {4, "EntryFeeds_1"},
        {5, "EntryFeeds_2"},
        {6, "EraseStarts_1"},
        {7, "EraseStarts_2"},
        {8, "EraseRun_1_s"},
        {9, "EraserRun_2_s"},
        {10, "ErrorCnt_TransportTimeout"},
        {11, "ErrorCnt_ExitBlocked"},
        {12, "ErrorCnt_Erasor"},
        {13, "ErrorCnt_EntryBlocked"},
    };
    lastStamp = VROStatistic::wallClock();
    enableExtendedStateMachine();
    stateInit(0);
}

VROStatistic::~VROStatistic()
{
    // Saves what was counted since the last backup. Overrides of a derived class are out of reach
    // by now, so this class's own version runs.
    Backup();
}

void VROStatistic::useModelCounterNames(std::initializer_list<std::pair<const int, const char *>> own)
{
    names = {
        {STAT_SYSTEM_ON_TIME, "SystemOnTime_s"},
        {STAT_TRANSPORT_RUN, "TransportRun_mm"},
        {STAT_SYSTEM_START, "SystemStart"},
        {STAT_IMAGE_COUNT, "ImageCount"},
        {STAT_ERASE_STARTS_1, "EraseStarts"},
        {STAT_ERASE_RUN_1, "EraseRun_s"},
        {STAT_ERROR_TRANSPORT_TIMEOUT, "ErrorCnt_TransportTimeout"},
        {STAT_ERROR_ERASOR, "ErrorCnt_Erasor"},
        {STAT_ERROR_ENTRY_BLOCKED, "ErrorCnt_EntryBlocked"},
        {STAT_LAST_SERVICE_ON_TIME, "LastService_SystemOnTime_s"},
        {STAT_LAST_SERVICE_TRANSPORT_RUN, "LastService_TransportRun_mm"},
        {STAT_LAST_SERVICE_DATE, "LastService_Date"},
    };
    // Applied last, so a model's name replaces a common one with the same id. The map keeps only
    // the pointers.
    for (const auto &entry : own)
        names[entry.first] = entry.second;
}

void VROStatistic::setEepromDevice(i2cDev16 *device)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    eeprom.reset(device);
}

time_t VROStatistic::wallClock()
{
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return std::time(nullptr);
    return now.tv_sec;
}

void VROStatistic::writePause()
{
    Sleep(5);
}

int VROStatistic::fail(const char *function, int code)
{
    slog(3, "%s FAILED %d", function, code);
    setError(code, 0);
    // execute has no case for state 100, so on-time counting and the periodic saves stop.
    setState(100);
    return code;
}

// Loads the image, picks the bank named by its header and falls back to the other one if the
// checksum fails. Without an EEPROM it returns 0 but does not set counters, so success does not
// mean that counting works.
int VROStatistic::Restore()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    slog(7, "%s", "virtual int VROStatistic::Restore()");
    if (!eeprom) {
        slog(7, "%s no eeprom is given!!!", "virtual int VROStatistic::Restore()");
        return 0;
    }
    static const char *const self = "virtual int VROStatistic::Restore()";
    // A separate buffer, so that a failed read leaves image as it was.
    uint8_t loaded[256];
    if (eeprom->read(0, loaded, sizeof loaded, __func__, __LINE__) < 0)
        return fail(self, -1007);
    std::memcpy(image, loaded, sizeof image);
    // An EEPROM full of 0xFF gives index -1, taken as 0, and stored checksums of 65535, which no
    // 7-bit CRC can equal, so the restore ends with -200.
    int bank = static_cast<int32_t>(getLe32(image));
    if (bank != 0 && bank != 1) {
        slog(4, "%s index not valid, assume 0", self);
        bank = 0;
    }
    auto valid = [this](int b) {
        const unsigned stored = image[4 + 2 * b] | image[5 + 2 * b] << 8;
        return statisticCrc7(image + kBankArea[b], kBankBytes) == stored;
    };
    if (!valid(bank)) {
        bank ^= 1;
        if (!valid(bank)) {
            slog(3, "%s checksum error -> Cannot load statistic data", self);
            return fail(self, -200);
        }
    }
    // Both banks are taken over, even one with a bad checksum: shadow tells Backup which word the
    // EEPROM holds, not whether it is valid.
    for (int b = 0; b < 2; ++b) {
        for (int k = 0; k < STAT_COUNT; ++k)
            shadow[b][k] = getLe32(image + kBankArea[b] + 4 * k);
        shadowKnown[b] = true;
    }
    for (int k = 0; k < STAT_COUNT; ++k)
        work[k] = shadow[bank][k];
    counters = work;
    nextBank = bank;
    return 0;
}

// Writes the changed words of one bank, then the header with bank index and checksums, and turns
// nextBank to the other bank. It also returns 0 when there is no EEPROM or no counters and nothing
// was saved.
int VROStatistic::Backup()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!eeprom || !counters)
        return 0;
    static const char *const self = "virtual int VROStatistic::Backup()";
    const int bank = nextBank & 1;
    const unsigned area = kBankArea[bank];
    for (int k = 0; k < STAT_COUNT; ++k) {
        const uint32_t value = static_cast<uint32_t>(work[k]);
        // Compared with this bank's own content, not with the bank saved last: a word that changed
        // one save earlier still has to be written here.
        if (shadowKnown[bank] && value == shadow[bank][k])
            continue;
        uint8_t bytes[4];
        putLe32(bytes, value);
        // Counter 3 of bank 1, for example, lies at 132 + 12 = 144.
        if (eeprom->write(area + 4 * k, bytes, 4, __func__, __LINE__) < 0) {
            // Without counters, later events and saves do nothing, until a restore or StatClear
            // sets the pointer again.
            counters = nullptr;
            return fail(self, -1007);
        }
        writePause();
        shadow[bank][k] = value;
        std::memcpy(image + area + 4 * k, bytes, 4);
    }
    shadowKnown[bank] = true;
    uint8_t bankBytes[kBankBytes];
    for (int k = 0; k < STAT_COUNT; ++k)
        putLe32(bankBytes + 4 * k, static_cast<uint32_t>(work[k]));
    putLe32(image, static_cast<uint32_t>(bank));
    const uint8_t crc = statisticCrc7(bankBytes, kBankBytes);
    image[4 + 2 * bank] = crc;
    image[5 + 2 * bank] = 0;
    // The header goes out as a whole, so image must still hold the other bank's checksum: bank 0
    // has bytes 4 and 5, bank 1 bytes 6 and 7.
    if (eeprom->write(0, image, 8, __func__, __LINE__) < 0) {
        counters = nullptr;
        return fail(self, -1007);
    }
    writePause();
    nextBank = bank ^ 1;
    return 0;
}

void VROStatistic::Event(VROSTAT id, int increment, int error)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    slog(7, "%s code=%d inc=%d error=%d", __func__, static_cast<int>(id), increment, error);
    if (id < 0 || id >= STAT_COUNT || !counters)
        return;
    // 32-bit arithmetic: the counter wraps like the EEPROM word, never
    // overflows a 32-bit long.
    counters[id] = static_cast<long>(static_cast<uint32_t>(counters[id]) + static_cast<uint32_t>(increment));
    // A real error is saved at once; a warning or a plain count waits for the next backup.
    if (error != 0 && !isWarningCode(error))
        Backup();
}

unsigned long VROStatistic::getEvent(VROSTAT id)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (id < 0 || id >= STAT_COUNT || !counters)
        return 0;
    // Where long has 32 bits, counts from 2147483648 up are stored as negative numbers; the cast
    // gives the unsigned count back.
    return static_cast<uint32_t>(counters[id]);
}

int VROStatistic::Memorize(VROSTAT id, unsigned long value)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    slog(7, "%s code=%d val=%d", __func__, static_cast<int>(id), static_cast<int>(value));
    if (id < 0 || id >= STAT_COUNT || !counters)
        return -2;
    counters[id] = static_cast<long>(static_cast<uint32_t>(value));
    // Two saves bring the value into both banks, so that a restore from the fallback bank finds it
    // too. The second is left out when the first fails.
    int r = Backup();
    if (r == 0)
        r = Backup();
    return r;
}

int VROStatistic::clearMemory(VROSTAT id)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    slog(7, "%s code=%d", __func__, static_cast<int>(id));
    if (id < 0 || id >= STAT_COUNT || !counters)
        return -2;
    counters[id] = 0;
    int r = Backup();
    if (r == 0)
        r = Backup();
    return r;
}

unsigned long VROStatistic::getMemory(VROSTAT id)
{
    return getEvent(id);
}

unsigned long VROStatistic::sinceLastService(VROSTAT id)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    const unsigned long now = getEvent(id);
    VROSTAT last;
    if (id == STAT_SYSTEM_ON_TIME)
        last = STAT_LAST_SERVICE_ON_TIME;
    else if (id == STAT_TRANSPORT_RUN)
        last = STAT_LAST_SERVICE_TRANSPORT_RUN;
    else
        return now;
    const unsigned long then = getEvent(last);
    // With 5000 now and 3000 at the last service the result is 2000; with 1000 now the subtraction
    // would wrap, so the result is 1000.
    return now >= then ? now - then : now;
}

bool VROStatistic::transportMaintenanceDue(long metres)
{
    // Metres become millimetres in floating point, because the product could overflow a 32-bit
    // long. A distance of 0 is due at once.
    const double due = static_cast<double>(metres < 0 ? 0 : metres) * 1000.0;
    return static_cast<double>(sinceLastService(STAT_TRANSPORT_RUN)) >= due;
}

void VROStatistic::StatClear()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    slog(5, "%s", "void VROStatistic::StatClear()");
    std::memset(image, 0, sizeof image);
    std::memset(work, 0, sizeof work);
    nextBank = 0;
    if (eeprom) {
        // Also after a failed restore: the cleared counters are written out
        // in full and become the working counters.
        counters = work;
        // With nextBank at 0 the two saves clear bank 0, then bank 1. If the first fails, counters
        // is null and the second returns at once.
        Backup();
        Backup();
    }
}

int VROStatistic::setProperty(int, int)
{
    return -2;
}

int VROStatistic::getProperty(int i, int *out)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    return VROBase::getProperty(i, out);
}

void VROStatistic::initProps()
{
    if (!counters)
        return;
    // The property gets the counter's address inside work, so this can only run once counters is
    // set. Ids outside 0..30 are skipped.
    for (const auto &entry : names)
        if (entry.first >= 0 && entry.first < STAT_COUNT)
            addProperty(entry.second, &counters[entry.first]);
}

int VROStatistic::execute()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    const StateAction action = getStateAction();
    switch (getState()) {
    case 0:
        if (action == DO) {
            // Must be read before Restore, which sets nextBank: properties and the system start
            // belong to the first restore only.
            const bool first = nextBank == -1;
            const int r = Restore();
            if (r != 0) {
                slog(3, "%s Statistic data could not be restored, not operatable!", __func__);
                setError(r, 0);
                stateTransition(STATE_USELESS);
            } else {
                if (first) {
                    initProps();
                    Event(STAT_SYSTEM_START, 1, 0);
                    Backup();
                }
                stateTransition(1);
            }
        }
        break;
    case 1:
        if (action == ENTRY) {
            startStateTimeout(30000);
        } else if (action == STATE_TIMEOUT) {
            const time_t now = wallClock();
            // A clock that went back counts nothing for this interval.
            const time_t elapsed = now > lastStamp ? now - lastStamp : 0;
            // The first interval runs from construction, later ones from the previous timeout:
            // stamps 100 and 130 add 30. The limit keeps the value within Event's int.
            Event(STAT_SYSTEM_ON_TIME, elapsed > INT_MAX ? INT_MAX : static_cast<int>(elapsed), 0);
            Backup();
            lastStamp = now;
            startStateTimeout(30000);
        }
        break;
    default:
        break;
    }
    return 0;
}

int VROStatistic::report(ini2 *document, int index, int verbosity)
{
    slog(7, "%s", "report");
    if (!document) {
        slog(3, "%s %d", "report", -2);
        return -2;
    }
    {
        // Held only while the counters are read, and released before the common module report.
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (verbosity >= 5 && verbosity <= 9 && counters) {
            char section[256] = "";
            GetReportSection(section, sizeof section);
            // Whole hours, rounded down: 7300 s gives 2.
            document->set(section, "SystemOnTime_h", static_cast<long>(static_cast<uint32_t>(counters[0]) / 3600));
            for (const auto &entry : names)
                if (entry.first >= 0 && entry.first < STAT_COUNT)
                    document->set(section, entry.second,
                                  static_cast<long>(static_cast<uint32_t>(counters[entry.first])));
        }
    }
    int r = VROBase::report(document, index, verbosity);
    if (r != 0)
        slog(3, "%s %d", "report", r);
    return r;
}
