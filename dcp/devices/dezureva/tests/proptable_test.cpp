// The controller's property table: every entry with its name, type, access
// and binding, the order of the root's children, and lookups on the table.
#include <gtest/gtest.h>

#include <string>

#include "handlers.h"
#include "propengine.h"
#include "vroglobals.h"

using namespace dezureva;

namespace {

// One expected row of the table. The index is both the place in g_props_vro and the token that the
// lookups return, so moving an entry changes what the other tests here expect too.
struct Expected {
    int index;
    const char* name;
    PropertyType type;
    // Compared as text below: "r" and "w" each stand for one flag, and "rw" for no flag at all.
    const char* access; // r, w or rw
    char bound;         // H handler, V variable
};

// The controller's public interface: clients address these by name.
const Expected kEntries[] = {
    {1, "AWBId", DC_STRING, "r", 'V'},
    {2, "ActionList", DC_STRING, "r", 'H'},
    {3, "ActionQualifier", DC_INT, "rw", 'H'},
    {4, "ActiveAlarms", DC_STRING, "r", 'H'},
    {5, "ActiveInterface", DC_STRING, "r", 'V'},
    {6, "AppId", DC_STRING, "rw", 'H'},
    {7, "BeamDeflectorTimeout", DC_INT, "rw", 'H'},
    {8, "ConfigurationChangeCount", DC_INT, "r", 'V'},
    {9, "Connect", DC_COMMAND, "w", 'H'},
    {10, "ConnectionEstablished", DC_INT, "r", 'V'},
    {11, "CreateImage", DC_INT, "rw", 'V'},
    {12, "DemoMode", DC_INT, "rw", 'H'},
    {13, "DeviceConfig", DC_STRING, "rw", 'H'},
    {14, "DeviceId", DC_STRING, "r", 'V'},
    {15, "DiagAction", DC_STRING, "w", 'H'},
    {16, "DiagnosticGroups", DC_STRING, "r", 'H'},
    {17, "Disconnect", DC_COMMAND, "w", 'H'},
    {18, "DisplayText", DC_STRING, "w", 'H'},
    {19, "Erasor", DC_INT, "rw", 'H'},
    {20, "ExtHeader", DC_BUFFER, "rw", 'H'},
    {21, "File", DC_STRUCT, "rw", 'H'},
    {22, "FileClose", DC_COMMAND, "w", 'H'},
    {23, "FileData", DC_BUFFER, "rw", 'H'},
    {24, "FileName", DC_STRING, "rw", 'V'},
    {25, "FileOpen", DC_COMMAND, "w", 'H'},
    {26, "FileSize", DC_INT, "r", 'H'},
    {27, "FuFileMask", DC_STRING, "r", 'V'},
    {28, "FuFilePath", DC_STRING, "r", 'V'},
    {29, "FuInfo", DC_STRING, "r", 'H'},
    {30, "FuPerform", DC_STRING, "w", 'H'},
    {31, "FuSendFile", DC_STRING, "w", 'H'},
    {32, "GuiVersion", DC_STRING, "rw", 'V'},
    {33, "ImageData", DC_BUFFER, "r", 'H'},
    {34, "ImageId", DC_STRING, "rw", 'H'},
    {35, "ImageList", DC_BUFFER, "r", 'H'},
    {36, "ImageMetaData", DC_STRING, "rw", 'H'},
    {37, "ImmediateSystemDate", DC_INT, "w", 'V'},
    {38, "Language", DC_STRING, "rw", 'V'},
    {39, "Mode", DC_INT, "rw", 'H'},
    {40, "ModeDescription", DC_STRING, "r", 'H'},
    {41, "ModeList", DC_STRING, "rw", 'H'},
    {42, "ModeRemove", DC_INT, "w", 'H'},
    {43, "PMT_HV", DC_FLOAT, "rw", 'H'},
    {44, "PmtVoltage", DC_INT, "rw", 'H'},
    {45, "PollingOnly", DC_INT, "rw", 'H'},
    {46, "PreviewData", DC_BUFFER, "r", 'H'},
    {47, "PreviewHeight", DC_INT, "w", 'H'},
    {48, "PreviewLength", DC_INT, "w", 'H'},
    {49, "PreviewMirrored", DC_INT, "w", 'H'},
    {50, "PreviewScale", DC_INT, "w", 'H'},
    {51, "Report", DC_STRING, "r", 'H'},
    {52, "RfidData", DC_STRING, "rw", 'H'},
    {53, "SaImageList", DC_BUFFER, "r", 'H'},
    {54, "SaImageMetaData", DC_STRING, "rw", 'H'},
    {55, "SaImageRemove", DC_COMMAND, "w", 'H'},
    {56, "SaSelectImage", DC_INT, "w", 'H'},
    {57, "ServiceHintEnabled", DC_INT, "rw", 'H'},
    {58, "ServiceInterval", DC_INT, "rw", 'H'},
    {59, "SlotFoilIn", DC_INT, "r", 'H'},
    {60, "SlotLeds", DC_STRING, "r", 'H'},
    {61, "SmActiveJob", DC_STRING, "rw", 'H'},
    {62, "SmEnabled", DC_INT, "rw", 'H'},
    {63, "SmJobAdd", DC_STRING, "w", 'H'},
    {64, "SmJobChangeCount", DC_INT, "r", 'V'},
    {65, "SmJobCount", DC_INT, "r", 'H'},
    {66, "SmJobList", DC_BUFFER, "r", 'H'},
    {67, "SmJobRemove", DC_STRING, "w", 'H'},
    {68, "SmJobState", DC_STRING, "w", 'H'},
    {69, "Start", DC_COMMAND, "w", 'H'},
    {70, "StatisticCounter", DC_INT, "rw", 'H'},
    {71, "Stop", DC_COMMAND, "w", 'H'},
    {72, "StopRequest", DC_COMMAND, "w", 'H'},
    {73, "StoragePath", DC_STRING, "r", 'V'},
    {74, "SystemDate", DC_STRING, "w", 'H'},
    {75, "SystemState", DC_INT, "r", 'H'},
    {76, "UserId", DC_STRING, "rw", 'H'},
    {77, "Verbosity", DC_INT, "rw", 'H'},
    {78, "Version", DC_STRING, "r", 'V'},
    {79, "WatchdogEnable", DC_INT, "rw", 'H'},
    {80, "WatchdogTimeout", DC_INT, "r", 'H'},
    {81, "objCnt", DC_INT, "r", 'H'},
    {82, "objPropCnt", DC_INT, "r", 'H'},
    {83, "objPropSelect", DC_INT, "rw", 'V'},
    {84, "objPropSelectByName", DC_STRING, "rw", 'H'},
    {85, "objProperty", DC_INT, "rw", 'H'},
    {86, "objPropertyInfo", DC_STRING, "r", 'H'},
    {87, "objPropertyType", DC_STRING, "r", 'H'},
    {88, "objPropertyValue", DC_STRING, "r", 'H'},
    {89, "objRevision", DC_INT, "r", 'H'},
    {90, "objSelect", DC_INT, "rw", 'V'},
    {91, "objType", DC_STRING, "r", 'H'},
    {92, "systemCondition", DC_BUFFER, "r", 'H'},
    {93, "test", DC_INT, "r", 'H'},
};

// The lookups work on the registered device list, so it is registered anew before each test. The
// table and the variables behind it are global, so a test that changes one has to put it back.
struct Table : ::testing::Test {
    void SetUp() override { register_proplist(g_devices, g_ndevices); }
};

// Index 0 is the root, 1 to 93 are the named entries and 94 is the end mark. The property count of
// 94 takes in the root but not the end mark.
TEST_F(Table, EveryEntryHasItsNameTypeAccessAndBinding)
{
    ASSERT_EQ(1, g_ndevices);
    EXPECT_EQ(g_props_vro, g_devices[0].root);
    EXPECT_EQ(94u, g_devices[0].nproperties);
    EXPECT_EQ(0u, g_devices[0].major);
    EXPECT_EQ(0u, g_devices[0].minor);
    // Guards the expectations themselves: a row dropped from kEntries would otherwise leave its
    // property unchecked without any failure.
    ASSERT_EQ(93u, sizeof kEntries / sizeof kEntries[0]);

    const PropertyDesc& root = g_props_vro[0];
    EXPECT_STREQ("VRO Firmware", root.name);
    EXPECT_EQ(DC_ROOT, root.type);
    EXPECT_EQ(DCF_READONLY, root.flags);
    EXPECT_EQ(DC_STATIC, root.where);

    for (const Expected& x : kEntries) {
        // Found through the row's own index and not its position in the list, so a wrong index
        // shows up as a wrong name.
        const PropertyDesc& e = g_props_vro[x.index];
        SCOPED_TRACE(x.name);
        EXPECT_STREQ(x.name, e.name);
        EXPECT_EQ(x.type, e.type);
        // The flags are compared as a whole, so an additional flag on an entry fails as well. "rw"
        // expects 0.
        const uint16_t flags = std::string(x.access) == "r"   ? DCF_READONLY
                               : std::string(x.access) == "w" ? DCF_WRITEONLY
                                                              : 0;
        EXPECT_EQ(flags, e.flags); // nothing hidden, inactive, linked or register-mapped
        if (x.bound == 'V') {
            EXPECT_EQ(DC_VAR, e.where);
            // Only the presence of a variable is checked here; which variable it is follows
            // further down, by address.
            EXPECT_NE(nullptr, e.access.var);
        } else {
            EXPECT_EQ(DC_HANDLER, e.where);
            // Read-only entries have a getter, write-only ones a setter.
            if (x.index != 21) {
                EXPECT_EQ(std::string(x.access) != "w", e.access.get != nullptr);
                EXPECT_EQ(std::string(x.access) != "r", e.access.set != nullptr);
            }
        }
        // File is the only entry with members; all others must have none.
        EXPECT_EQ(x.index == 21, e.members != nullptr);
    }
    // The end mark has no name and an invalid type, and it lies one past the counted properties.
    const PropertyDesc& end = g_props_vro[94];
    EXPECT_EQ(nullptr, end.name);
    EXPECT_EQ(DC_INVALID, end.type);
    EXPECT_EQ(DC_ADDR, end.where);

    // Sizes of the text variables.
    struct Size {
        int index;
        uint32_t size;
        const void* var;
    } sizes[] = {{1, 63, pAWBId},
                 {5, 255, gInterface},
                 {14, 255, gDeviceId},
                 {24, 256, g_noConnection.fileName},
                 {27, 255, gUpdateFileMask},
                 {28, 255, gUpdateFilePath},
                 {32, 255, gGuiVersion},
                 {38, 255, gLocale},
                 {73, 255, gStoragePath},
                 {78, 255, gFwVersion}};
    for (const Size& s : sizes) {
        EXPECT_EQ(s.size, g_props_vro[s.index].access.size) << s.index;
        EXPECT_EQ(s.var, g_props_vro[s.index].access.var) << s.index;
    }
    // The integer variables, again by address. Together with the list above this covers all
    // entries marked 'V'.
    EXPECT_EQ(&gConfigurationChangeCount, g_props_vro[8].access.var);
    EXPECT_EQ(&connected, g_props_vro[10].access.var);
    EXPECT_EQ(&gImageCreationMode, g_props_vro[11].access.var);
    EXPECT_EQ(&gImmediateTimeUpdate, g_props_vro[37].access.var);
    EXPECT_EQ(&gSmJobListIsModified, g_props_vro[64].access.var);
    // The two selectors are bound to the g_noConnection object, as FileName is above; the last
    // test relies on this when it sets objSelect without a connection.
    EXPECT_EQ(&g_noConnection.objPropSelect, g_props_vro[83].access.var);
    EXPECT_EQ(&g_noConnection.objSelect, g_props_vro[90].access.var);
}

// property_select walks the children: the parent itself as second argument gives the first child,
// a child gives the one after it, and kNoToken ends the walk.
TEST_F(Table, RootListsTopLevelInTableOrderWithFileLast)
{
    std::vector<dctoken> listed;
    // The limit of 200 stops a chain that runs in a circle; the comparison below then fails and
    // the test does not hang.
    for (dctoken t = property_select(0, 0); t != kNoToken && listed.size() < 200; t = property_select(0, t))
        listed.push_back(t);
    std::vector<dctoken> expected;
    // Builds 1 to 92 without 21 and then adds 21, which makes 92 children. Index 93 is missing on
    // purpose because it belongs to File.
    for (dctoken i = 1; i <= 92; ++i)
        if (i != 21)
            expected.push_back(i);
    expected.push_back(21);
    EXPECT_EQ(expected, listed);
    // File has the single child 93: it is the first child, and nothing follows it.
    EXPECT_EQ(93u, property_select(21, 21));
    EXPECT_EQ(kNoToken, property_select(21, 93));
    EXPECT_EQ(kNoToken, property_select(75, 75)); // a leaf
}

TEST_F(Table, LookupsOnTheTable)
{
    // The name in the table is SystemState, so the lookup ignores case.
    EXPECT_EQ(75u, property_parsename(nullptr, "systemstate"));
    // A member is reached by its parent's name and a dot; the unknown member and the unknown
    // top-level name below both give kNoToken.
    EXPECT_EQ(93u, property_parsename(nullptr, "File.test"));
    EXPECT_EQ(kNoToken, property_parsename(nullptr, "File.nothing"));
    EXPECT_EQ(kNoToken, property_parsename(nullptr, "Nothing"));
    // File is a structure and not an array, so an index on it finds nothing.
    EXPECT_EQ(kNoToken, property_parsename(nullptr, "File[1]"));
    // Index 94 and above read as the root; other devices as device 0.
    EXPECT_STREQ("VRO Firmware", property_getname(94));
    EXPECT_STREQ("VRO Firmware", property_getname(4000));
    // The upper bits of a token carry the device and the lower ones the index: here 78, Version,
    // is found although the device part is not 0.
    EXPECT_STREQ("Version", property_getname(0x10000000u | 78));
    DCValue v{};
    // The name lookup above answers for index 94 with the root, but a value cannot be read there:
    // the root's type has none.
    EXPECT_EQ(DCERR_PROPERTY_TYPE_UNKNOWN, property_get(nullptr, 94, &v));
    EXPECT_EQ(DCERR_PROPERTY_HANDLER, property_get(nullptr, 21, &v)); // the File node
    // Cleared so that nothing from the failed read reaches the set; the type is valid, so the
    // refusal comes from the node itself.
    v = DCValue{};
    v.type = DC_INT;
    EXPECT_EQ(DCERR_PROPERTY_HANDLER, property_set(nullptr, 21, &v));
}

// Shows that the table holds the variable's address and not a copy of its value.
TEST_F(Table, VariablesAreReadAtEveryGet)
{
    const int old = gConfigurationChangeCount;
    // Two different values are needed: one that was kept from the first read would fail in the
    // second round.
    for (int k : {3, 4}) {
        gConfigurationChangeCount = k;
        DCValue v{};
        ASSERT_EQ(0, property_get(nullptr, 8, &v));
        EXPECT_EQ(k, v.value.i);
    }
    // The counter is global, so its old value is put back.
    gConfigurationChangeCount = old;
    DCValue v{};
    v.type = DC_INT;
    v.value.i = 1;
    // The type matches the entry, so the refusal is due to the access flag alone.
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, property_set(nullptr, 8, &v)); // read-only
    ASSERT_EQ(0, property_set(nullptr, 90, &v));                    // objSelect
    EXPECT_EQ(1, g_noConnection.objSelect);
    // Set back to 0 because g_noConnection is shared by everything that runs without a connection.
    g_noConnection.objSelect = 0;
}

} // namespace
