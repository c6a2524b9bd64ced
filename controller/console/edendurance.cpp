// The duty-cycle test's state and screen lines.
#include "edendurance.h"

#include <cstdlib>

#include "console.h"
#include "vroglobals.h"

EDTestState edTest;

uint32_t edTicksSince(unsigned long start) { return static_cast<uint32_t>(vroGetTime() - start); }

void edTakeLevel(const char* text)
{
    char* end = nullptr;
    const long level = text ? strtol(text, &end, 10) : -1;
    if (text && end != text && level >= 0 && level <= 100)
        edTest.level = static_cast<int>(level);
}

int EDEnduranceScreen(int line, char* row)
{
    const uint32_t elapsed = edTicksSince(edTest.testTime);
    switch (line) {
    case 13:
        putRow(row, edTest.stage ? "State:   OFF" : "State:    ON");
        return 1;
    case 14:
        putRow(row, "Loops: %5d", edTest.loops);
        return 1;
    case 15:
        putRow(row, "Time:  min:%1d sec:%2d     Level: %3d Prozent", static_cast<int>(elapsed / 6000),
               static_cast<int>((elapsed % 6000) / 100), edTest.level);
        return 1;
    default:
        return 0;
    }
}
