// Entity ids: the kinds of the controller's modules, which raise alarms with
// their entity id as the facility, and their names.
#ifndef ALARMS_ALARMENTITIES_H
#define ALARMS_ALARMENTITIES_H

// The names are prefixed so that they do not clash with the controller's
// step kinds (ENTRY, EXIT); entityList gives the names without the prefix
// ("ENTRY", "EXIT", ...).
enum IMDA_ENTITIES {
    ENTITY_SUMMERY = 0,
    ENTITY_API = 1,
    ENTITY_CONNECTION = 5,
    ENTITY_SYSTEM = 100,
    ENTITY_SLOT = 101,
    ENTITY_DISPLAY = 102,
    ENTITY_ENTRY = 103,
    ENTITY_TRANSPORT = 104,
    ENTITY_IMAGER = 105,
    ENTITY_ERASE = 106,
    ENTITY_EXIT = 107,
    ENTITY_STATISTIC = 108,
    ENTITY_HWIO = 109,
    ENTITY_RFID = 110,
    ENTITY_TRAY = 111,
    ENTITY_ARM = 112,
    ENTITY_KEYBOARD = 113,
    ENTITY_IMAGEPLATE = 114,
    ENTITY_IMAGECARTRIDGE = 115,
    ENTITY_IMAGEPOOL = 116,
    ENTITY_SCANMANAGER = 117,
    ENTITY_OTHER = 200,
};

struct entityElement {
    int id;
    const char* name;
};
// 22 rows, searched in this order.
extern const entityElement entityList[22];

// The name of the first row with the id, or null.
const char* entityNameOf(int id);

#endif
