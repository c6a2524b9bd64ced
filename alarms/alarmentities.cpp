/*
 * Maps entity ids to names with a constant table and a linear search.
 */
#include "alarmentities.h"

const entityElement entityList[22] = {
    {ENTITY_SUMMERY, "SUMMERY"},
    {ENTITY_API, "API"},
    {ENTITY_CONNECTION, "CONNECTION"},
    {ENTITY_SYSTEM, "SYSTEM"},
    {ENTITY_SLOT, "SLOT"},
    {ENTITY_DISPLAY, "DISPLAY"},
    {ENTITY_ENTRY, "ENTRY"},
    {ENTITY_TRANSPORT, "TRANSPORT"},
    {ENTITY_IMAGER, "IMAGER"},
    {ENTITY_ERASE, "ERASE"},
    {ENTITY_EXIT, "EXIT"},
    {ENTITY_STATISTIC, "STATISTIC"},
    {ENTITY_HWIO, "HWIO"},
    {ENTITY_RFID, "RFID"},
    {ENTITY_TRAY, "TRAY"},
    {ENTITY_ARM, "ARM"},
    {ENTITY_KEYBOARD, "KEYBOARD"},
    {ENTITY_IMAGEPLATE, "IMAGEPLATE"},
    {ENTITY_IMAGECARTRIDGE, "IMAGECARTRIDGE"},
    {ENTITY_IMAGEPOOL, "IMAGEPOOL"},
    {ENTITY_SCANMANAGER, "SCANMANAGER"},
    {ENTITY_OTHER, "OTHER"},
};

const char* entityNameOf(int id)
{
    // The ids have gaps (5 is followed by 100), so an id cannot serve as an index.
    for (const entityElement& e : entityList)
        if (e.id == id)
            return e.name;
    // Ids without a row end here, for example 2 or the user interface's facility 257.
    return nullptr;
}
