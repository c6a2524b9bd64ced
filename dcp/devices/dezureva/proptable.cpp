// The controller's property table.
#include "proptable.h"

#include "handlers.h"
#include "vroglobals.h"

namespace dezureva {

namespace {
// Children of File (entry 21), given as indices into g_props_vro. Index 93 is the row named test,
// so the path File.test leads from the root to row 21 and then through this list to row 93. That
// row is left out of g_root_vro, so it belongs to File alone and is no child of the root. The list
// carries no length: kPropEnd is what ends it, and a walk without it would run past the array. A
// further child of File needs its row in the table and its index here, before kPropEnd.
const PROPINDEX kFileMembers[] = {93, kPropEnd};
} // namespace

// Every top-level property in table order, except File, which comes last.
const PROPINDEX g_root_vro[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,      18, 19,
                                20, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37,      38, 39,
                                40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56,      57, 58,
                                59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75,      76, 77,
                                78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 21, kPropEnd};

// A row's position is its index, and the numbers in the comments only repeat it. The child lists
// and bits 0-11 of every token hold that index, so moving or inserting a row shifts all later
// ones: File is 21 (0x15), test is 93 (0x5D). Handler rows without a setter are DCF_READONLY and
// those without a getter DCF_WRITEONLY, so the flag answers -2349 for the missing direction; only
// File has neither function, and serves through its children. Text variables state their size,
// numbers leave it 0. Rows on g_noConnection give an address that the VariableOfConnection hook
// can exchange for a connection's own copy.
const PropertyDesc g_props_vro[kControllerEntries] = {
    /*  0 */ {"VRO Firmware", DC_ROOT, DCF_READONLY, DC_STATIC, PropAccess(), g_root_vro},
    /*  1 */ {"AWBId", DC_STRING, DCF_READONLY, DC_VAR, varAccess(pAWBId, 63), nullptr},
    /*  2 */ {"ActionList", DC_STRING, DCF_READONLY, DC_HANDLER, handlerAccess(get_actionList, nullptr), nullptr},
    /*  3 */
    {"ActionQualifier", DC_INT, 0, DC_HANDLER, handlerAccess(get_ActionQualifier, set_ActionQualifier), nullptr},
    /*  4 */ {"ActiveAlarms", DC_STRING, DCF_READONLY, DC_HANDLER, handlerAccess(get_ActiveAlarms, nullptr), nullptr},
    /*  5 */ {"ActiveInterface", DC_STRING, DCF_READONLY, DC_VAR, varAccess(gInterface, 255), nullptr},
    /*  6 */ {"AppId", DC_STRING, 0, DC_HANDLER, handlerAccess(get_AppId, set_AppId), nullptr},
    /*  7 */
    {"BeamDeflectorTimeout", DC_INT, 0, DC_HANDLER, handlerAccess(get_BeamDeflectorTimeout, set_BeamDeflectorTimeout),
     nullptr},
    /*  8 */ {"ConfigurationChangeCount", DC_INT, DCF_READONLY, DC_VAR, varAccess(&gConfigurationChangeCount), nullptr},
    /*  9 */ {"Connect", DC_COMMAND, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_connect), nullptr},
    /* 10 */ {"ConnectionEstablished", DC_INT, DCF_READONLY, DC_VAR, varAccess(&connected), nullptr},
    /* 11 */ {"CreateImage", DC_INT, 0, DC_VAR, varAccess(&gImageCreationMode), nullptr},
    /* 12 */ {"DemoMode", DC_INT, 0, DC_HANDLER, handlerAccess(get_DemoMode, set_DemoMode), nullptr},
    /* 13 */ {"DeviceConfig", DC_STRING, 0, DC_HANDLER, handlerAccess(get_deviceConfig, set_deviceConfig), nullptr},
    /* 14 */ {"DeviceId", DC_STRING, DCF_READONLY, DC_VAR, varAccess(gDeviceId, 255), nullptr},
    /* 15 */ {"DiagAction", DC_STRING, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_diagAction), nullptr},
    /* 16 */
    {"DiagnosticGroups", DC_STRING, DCF_READONLY, DC_HANDLER, handlerAccess(get_DiagnosticGroups, nullptr), nullptr},
    /* 17 */ {"Disconnect", DC_COMMAND, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_disconnect), nullptr},
    /* 18 */ {"DisplayText", DC_STRING, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_DisplayText), nullptr},
    /* 19 */ {"Erasor", DC_INT, 0, DC_HANDLER, handlerAccess(get_erasor, set_erasor), nullptr},
    /* 20 */ {"ExtHeader", DC_BUFFER, 0, DC_HANDLER, handlerAccess(get_ExtHeader, set_ExtHeader), nullptr},
    /* 21 */ {"File", DC_STRUCT, 0, DC_HANDLER, handlerAccess(nullptr, nullptr), kFileMembers},
    /* 22 */ {"FileClose", DC_COMMAND, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_file_close), nullptr},
    /* 23 */ {"FileData", DC_BUFFER, 0, DC_HANDLER, handlerAccess(get_filedata, set_filedata), nullptr},
    /* 24 */ {"FileName", DC_STRING, 0, DC_VAR, varAccess(g_noConnection.fileName, 256), nullptr},
    /* 25 */ {"FileOpen", DC_COMMAND, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_file_open), nullptr},
    /* 26 */ {"FileSize", DC_INT, DCF_READONLY, DC_HANDLER, handlerAccess(get_filesize, nullptr), nullptr},
    /* 27 */ {"FuFileMask", DC_STRING, DCF_READONLY, DC_VAR, varAccess(gUpdateFileMask, 255), nullptr},
    /* 28 */ {"FuFilePath", DC_STRING, DCF_READONLY, DC_VAR, varAccess(gUpdateFilePath, 255), nullptr},
    /* 29 */ {"FuInfo", DC_STRING, DCF_READONLY, DC_HANDLER, handlerAccess(get_updateInfo, nullptr), nullptr},
    /* 30 */ {"FuPerform", DC_STRING, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_performUpdate), nullptr},
    /* 31 */ {"FuSendFile", DC_STRING, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_updateFilename), nullptr},
    /* 32 */ {"GuiVersion", DC_STRING, 0, DC_VAR, varAccess(gGuiVersion, 255), nullptr},
    /* 33 */ {"ImageData", DC_BUFFER, DCF_READONLY, DC_HANDLER, handlerAccess(get_ImageData, nullptr), nullptr},
    /* 34 */ {"ImageId", DC_STRING, 0, DC_HANDLER, handlerAccess(get_ImageId, set_ImageId), nullptr},
    /* 35 */ {"ImageList", DC_BUFFER, DCF_READONLY, DC_HANDLER, handlerAccess(get_ImageList, nullptr), nullptr},
    /* 36 */ {"ImageMetaData", DC_STRING, 0, DC_HANDLER, handlerAccess(get_ImageMetaData, set_ImageMetaData), nullptr},
    /* 37 */ {"ImmediateSystemDate", DC_INT, DCF_WRITEONLY, DC_VAR, varAccess(&gImmediateTimeUpdate), nullptr},
    /* 38 */ {"Language", DC_STRING, 0, DC_VAR, varAccess(gLocale, 255), nullptr},
    /* 39 */ {"Mode", DC_INT, 0, DC_HANDLER, handlerAccess(get_mode, set_mode), nullptr},
    /* 40 */
    {"ModeDescription", DC_STRING, DCF_READONLY, DC_HANDLER, handlerAccess(get_modeDescription, nullptr), nullptr},
    /* 41 */ {"ModeList", DC_STRING, 0, DC_HANDLER, handlerAccess(get_modeList, set_modeList), nullptr},
    /* 42 */ {"ModeRemove", DC_INT, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_modeRemove), nullptr},
    /* 43 */ {"PMT_HV", DC_FLOAT, 0, DC_HANDLER, handlerAccess(get_pmtVoltage, set_pmtVoltage), nullptr},
    /* 44 */ {"PmtVoltage", DC_INT, 0, DC_HANDLER, handlerAccess(get_pmtVoltageInt, set_pmtVoltageInt), nullptr},
    /* 45 */ {"PollingOnly", DC_INT, 0, DC_HANDLER, handlerAccess(get_PollMode, set_PollMode), nullptr},
    /* 46 */ {"PreviewData", DC_BUFFER, DCF_READONLY, DC_HANDLER, handlerAccess(get_PreviewData, nullptr), nullptr},
    /* 47 */ {"PreviewHeight", DC_INT, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_PreviewHeight), nullptr},
    /* 48 */ {"PreviewLength", DC_INT, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_PreviewLength), nullptr},
    /* 49 */
    {"PreviewMirrored", DC_INT, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_PreviewMirrored), nullptr},
    /* 50 */ {"PreviewScale", DC_INT, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_PreviewScale), nullptr},
    /* 51 */ {"Report", DC_STRING, DCF_READONLY, DC_HANDLER, handlerAccess(get_report, nullptr), nullptr},
    /* 52 */ {"RfidData", DC_STRING, 0, DC_HANDLER, handlerAccess(get_rfidData, set_rfidData), nullptr},
    /* 53 */ {"SaImageList", DC_BUFFER, DCF_READONLY, DC_HANDLER, handlerAccess(get_SaImageList, nullptr), nullptr},
    /* 54 */
    {"SaImageMetaData", DC_STRING, 0, DC_HANDLER, handlerAccess(get_SaImageMetaData, set_SaImageMetaData), nullptr},
    /* 55 */
    {"SaImageRemove", DC_COMMAND, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_SaImageRemove), nullptr},
    /* 56 */ {"SaSelectImage", DC_INT, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_SaSelectImage), nullptr},
    /* 57 */
    {"ServiceHintEnabled", DC_INT, 0, DC_HANDLER, handlerAccess(get_MaintenanceEnabled, set_MaintenanceEnabled),
     nullptr},
    /* 58 */
    {"ServiceInterval", DC_INT, 0, DC_HANDLER, handlerAccess(get_MaintenanceInterval, set_MaintenanceInterval),
     nullptr},
    /* 59 */ {"SlotFoilIn", DC_INT, DCF_READONLY, DC_HANDLER, handlerAccess(get_SlotFoilIn, nullptr), nullptr},
    /* 60 */ {"SlotLeds", DC_STRING, DCF_READONLY, DC_HANDLER, handlerAccess(get_SlotLeds, nullptr), nullptr},
    /* 61 */ {"SmActiveJob", DC_STRING, 0, DC_HANDLER, handlerAccess(get_SmActiveJob, set_SmActiveJob), nullptr},
    /* 62 */ {"SmEnabled", DC_INT, 0, DC_HANDLER, handlerAccess(get_SmEnabled, set_SmEnabled), nullptr},
    /* 63 */ {"SmJobAdd", DC_STRING, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_SmJobAdd), nullptr},
    /* 64 */ {"SmJobChangeCount", DC_INT, DCF_READONLY, DC_VAR, varAccess(&gSmJobListIsModified), nullptr},
    /* 65 */ {"SmJobCount", DC_INT, DCF_READONLY, DC_HANDLER, handlerAccess(get_SmJobCount, nullptr), nullptr},
    /* 66 */ {"SmJobList", DC_BUFFER, DCF_READONLY, DC_HANDLER, handlerAccess(get_SmJobList, nullptr), nullptr},
    /* 67 */ {"SmJobRemove", DC_STRING, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_SmJobRemove), nullptr},
    /* 68 */ {"SmJobState", DC_STRING, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_SmJobState), nullptr},
    /* 69 */ {"Start", DC_COMMAND, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_start), nullptr},
    /* 70 */ {"StatisticCounter", DC_INT, 0, DC_HANDLER, handlerAccess(get_StatCnt, set_StatCnt), nullptr},
    /* 71 */ {"Stop", DC_COMMAND, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_stop), nullptr},
    /* 72 */ {"StopRequest", DC_COMMAND, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_stopRequest), nullptr},
    /* 73 */ {"StoragePath", DC_STRING, DCF_READONLY, DC_VAR, varAccess(gStoragePath, 255), nullptr},
    /* 74 */ {"SystemDate", DC_STRING, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, set_systemdate), nullptr},
    /* 75 */ {"SystemState", DC_INT, DCF_READONLY, DC_HANDLER, handlerAccess(get_systemState, nullptr), nullptr},
    /* 76 */ {"UserId", DC_STRING, 0, DC_HANDLER, handlerAccess(get_UserId, set_UserId), nullptr},
    /* 77 */ {"Verbosity", DC_INT, 0, DC_HANDLER, handlerAccess(get_verbosity, set_verbosity), nullptr},
    /* 78 */ {"Version", DC_STRING, DCF_READONLY, DC_VAR, varAccess(gFwVersion, 255), nullptr},
    /* 79 */ {"WatchdogEnable", DC_INT, 0, DC_HANDLER, handlerAccess(get_WatchdogEnable, set_WatchdogEnable), nullptr},
    /* 80 */
    {"WatchdogTimeout", DC_INT, DCF_READONLY, DC_HANDLER, handlerAccess(get_WatchdogTimeout, nullptr), nullptr},
    /* 81 */ {"objCnt", DC_INT, DCF_READONLY, DC_HANDLER, handlerAccess(get_objCnt, nullptr), nullptr},
    /* 82 */ {"objPropCnt", DC_INT, DCF_READONLY, DC_HANDLER, handlerAccess(get_objPropCnt, nullptr), nullptr},
    /* 83 */ {"objPropSelect", DC_INT, 0, DC_VAR, varAccess(&g_noConnection.objPropSelect), nullptr},
    /* 84 */
    {"objPropSelectByName", DC_STRING, 0, DC_HANDLER, handlerAccess(get_objPropSelectByName, set_objPropSelectByName),
     nullptr},
    /* 85 */ {"objProperty", DC_INT, 0, DC_HANDLER, handlerAccess(get_objProperty, set_objProperty), nullptr},
    /* 86 */ {"objPropertyInfo", DC_STRING, DCF_READONLY, DC_HANDLER, handlerAccess(get_objPropInfo, nullptr), nullptr},
    /* 87 */ {"objPropertyType", DC_STRING, DCF_READONLY, DC_HANDLER, handlerAccess(get_objPropType, nullptr), nullptr},
    /* 88 */
    {"objPropertyValue", DC_STRING, DCF_READONLY, DC_HANDLER, handlerAccess(get_objPropInfo, nullptr), nullptr},
    /* 89 */ {"objRevision", DC_INT, DCF_READONLY, DC_HANDLER, handlerAccess(get_objRev, nullptr), nullptr},
    /* 90 */ {"objSelect", DC_INT, 0, DC_VAR, varAccess(&g_noConnection.objSelect), nullptr},
    /* 91 */ {"objType", DC_STRING, DCF_READONLY, DC_HANDLER, handlerAccess(get_objType, nullptr), nullptr},
    /* 92 */
    {"systemCondition", DC_BUFFER, DCF_READONLY, DC_HANDLER, handlerAccess(get_systemCondition, nullptr), nullptr},
    /* 93 */ {"test", DC_INT, DCF_READONLY, DC_HANDLER, handlerAccess(get_filen, nullptr), nullptr},
    /* 94 */ {nullptr, DC_INVALID, 0, DC_ADDR, PropAccess(), nullptr},
};

// The position in this array is the device index in bits 28-31 of a token, so the controller is
// device 0 and its tokens equal the plain entry index: File.test is 0x0000005D. The count 94 is
// one less than kControllerEntries because the last row, with the null name, ends the table and
// must not be addressed; indices 0 to 93 are valid, and 94 (0x5E) reads as the root. A new
// property placed at index 94 moves the end row to 95, and then needs kControllerEntries 96, a
// count of 95 here and its index in a child list. The descriptor points at the table and copies
// nothing.
const DeviceDesc g_devices[] = {{g_props_vro, 0, 0, 94}};
// Must equal the number of initialisers in g_devices. The header declares that array without a
// bound, so other files cannot take its size and depend on this number, which pairs with the array
// in the form register_proplist expects. With 1, device index 0 is the only one in use; a token
// such as 0x1000005D names device 1, which has no descriptor. Four bits hold the index, so a token
// can tell at most 16 devices apart. Both constants are visible to other files only because
// proptable.h declares them extern; a const at namespace scope is otherwise local to its own file.
const int g_ndevices = 1;

} // namespace dezureva
