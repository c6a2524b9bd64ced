// The property table engine on a table of its own: every location, type and
// flag, arrays, a linked node, register fields and range checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "propengine.h"

using namespace dezureva;

namespace {

// The storage behind the DC_VAR entries. SetUp puts back vInt and vText alone, so what a test
// writes to vBool or vQuiet stays for the tests that run after it.
int32_t vInt = 5;
int8_t vBool = 1;
int16_t vMode = -3;
char vText[16] = "hello";
// Eight bytes with no terminator, so a test can tell a buffer's fixed size from a text's length
// plus one.
char vBlob[8] = {1, 2, 3, 4, 5, 6, 7, 8};
int32_t vHidden = 1, vQuiet = 2, vOwn = 9;
uint8_t regs[256];

// Written by fnGet and fnSet, so a test can prove that the engine refused a request before a
// handler ran. SetUp resets calls and lastType but not lastValue.
int calls = 0;
int lastType = -1;
int32_t lastValue = 0;

// Answers 77 and leaves v->type as it came, so the type a test sees afterwards was put there by
// the engine.
int fnGet(RemoteDevice*, DCValue* v)
{
    ++calls;
    lastType = v->type;
    v->value.i = 77;
    return 0;
}
// Records the request and reports success without storing it, so a read through fnGet still gives
// 77 afterwards.
int fnSet(RemoteDevice*, DCValue* v)
{
    ++calls;
    lastType = v->type;
    lastValue = v->value.i;
    return 0;
}

// The array regs plays the register space and the first argument is ignored. A block may end
// exactly at byte 256, as 252 + 4 does; one that would pass it answers -11 and copies nothing.
int regRead(int, uint32_t a, uint8_t* b, uint32_t n)
{
    if (a + n > sizeof regs)
        return -11;
    std::memcpy(b, regs + a, n);
    return 0;
}
int regWrite(int, uint32_t a, const uint8_t* b, uint32_t n)
{
    if (a + n > sizeof regs)
        return -11;
    std::memcpy(regs + a, b, n);
    return 0;
}

// The order must match the rows of kTable, because the low 12 bits of a token are the row number.
// END equals the number of rows before the closing one and is passed as the table's size, so a new
// entry needs its name here and its row there at the same position. Above the index a token holds
// an offset from bit 12 and the device number from bit 28: 0x10000002 is row 2 of device 1.
enum {
    ROOT,
    INT,
    BOOL,
    MODE,
    TEXT,
    BLOB,
    CONST,
    PI,
    NAME,
    EVENT,
    REG,
    REGTEXT,
    RANGED,
    MIN,
    MAX,
    HIDDEN,
    QUIET,
    RO,
    WO,
    BANK,
    COUNT,
    ELEM,
    FIELD,
    LINK,
    OWN,
    FN,
    NOGET,
    END
};

// What hangs directly below the root, ended by kPropEnd. Min, Max, Count, Elem, Field and Own are
// left out because other nodes own them, and ChildListing relies on that when it asks what follows
// COUNT. HIDDEN stands between RANGED and QUIET so that skipping it shows.
const PROPINDEX kRoot[] = {INT,    BOOL,   MODE,  TEXT, BLOB, CONST, PI,   NAME, EVENT, REG,     REGTEXT,
                           RANGED, HIDDEN, QUIET, RO,   WO,   BANK,  LINK, FN,   NOGET, kPropEnd};
// The range check on Ranged takes its limits from these children: 10 is accepted and 11 refused.
const PROPINDEX kRanged[] = {MIN, MAX, kPropEnd};
const PROPINDEX kBank[] = {COUNT, ELEM, kPropEnd};
const PROPINDEX kElem[] = {FIELD, kPropEnd};
const PROPINDEX kLink[] = {OWN, kPropEnd};

// A row holds name, type, flags, location, access and child list. registerAccess takes the
// address, the first and last bit of the field and the width in bytes, so Reg is bits 4 to 7 of
// the two bytes at 0x10. The row with the null name closes the table at index END.
const PropertyDesc kTable[] = {
    {"Test", DC_ROOT, DCF_READONLY, DC_STATIC, PropAccess(), kRoot},
    {"Int", DC_INT, 0, DC_VAR, varAccess(&vInt), nullptr},
    {"Bool", DC_BOOL, 0, DC_VAR, varAccess(&vBool), nullptr},
    {"Mode", DC_MODE, 0, DC_VAR, varAccess(&vMode), nullptr},
    {"Text", DC_STRING, 0, DC_VAR, varAccess(vText, sizeof vText), nullptr},
    {"Blob", DC_BUFFER, 0, DC_VAR, varAccess(vBlob, sizeof vBlob), nullptr},
    {"Const", DC_INT, DCF_READONLY, DC_STATIC, staticInt(42), nullptr},
    {"Pi", DC_FLOAT, 0, DC_STATIC, staticFloat(3.5f), nullptr},
    {"Name", DC_STRING, 0, DC_STATIC, staticData("static"), nullptr},
    {"Event", DC_EVENT, 0, DC_STATIC, staticEvent(DC_UPDATE, 3), nullptr},
    {"Reg", DC_INT, DCF_MSBFIRST, DC_ADDR, registerAccess(0x10, 4, 7, 2), nullptr},
    {"RegText", DC_STRING, 0, DC_ADDR, registerAccess(0x20, 0, 31, 4), nullptr},
    {"Ranged", DC_INT, 0, DC_HANDLER, handlerAccess(fnGet, fnSet), kRanged},
    {"Min", DC_INT, DCF_READONLY, DC_STATIC, staticInt(0), nullptr},
    {"Max", DC_INT, DCF_READONLY, DC_STATIC, staticInt(10), nullptr},
    {"Hidden", DC_INT, DCF_HIDDEN, DC_VAR, varAccess(&vHidden), nullptr},
    {"Quiet", DC_INT, DCF_INACTIVE, DC_VAR, varAccess(&vQuiet), nullptr},
    {"Ro", DC_INT, DCF_READONLY, DC_HANDLER, handlerAccess(fnGet, fnSet), nullptr},
    {"Wo", DC_INT, DCF_WRITEONLY, DC_HANDLER, handlerAccess(fnGet, fnSet), nullptr},
    {"Bank", DC_ARRAY, 0, DC_HANDLER, arrayAccess(4), kBank},
    {"Count", DC_INT, DCF_READONLY, DC_STATIC, staticInt(3), nullptr},
    {"Elem", DC_INT, 0, DC_ADDR, registerAccess(0x40, 0, 31, 4), kElem},
    {"Field", DC_INT, 0, DC_ADDR, registerAccess(0x80, 0, 7, 1), nullptr},
    {"Link", DC_STRUCT, DCF_LINK, DC_HANDLER, linkAccess(1), kLink},
    {"Own", DC_INT, 0, DC_VAR, varAccess(&vOwn), nullptr},
    {"Fn", DC_INT, 0, DC_HANDLER, handlerAccess(fnGet, fnSet), nullptr},
    {"NoGet", DC_INT, 0, DC_HANDLER, handlerAccess(nullptr, nullptr), nullptr},
    {nullptr, DC_INVALID, 0, DC_ADDR, PropAccess(), nullptr},
};

// Device 1: its entry LINK continues the linked node.
const PROPINDEX kFar[] = {2, kPropEnd};
// The partner of a linked node is the row with the same index on the other device, so this table
// must reach past LINK, which is 23, although it fills just three rows.
PropertyDesc farTable[END + 1];

DeviceDesc devices[2];

// Gives the engine the private tables and the register array before a test and its regular device
// list back afterwards. The engine holds these globally, so without TearDown later tests in the
// same program would run on the tables above.
struct Engine : ::testing::Test {
    void SetUp() override
    {
        for (auto& e : farTable)
            e = {nullptr, DC_INVALID, 0, DC_ADDR, PropAccess(), nullptr};
        farTable[0] = {"Far root", DC_ROOT, DCF_READONLY, DC_STATIC, PropAccess(), nullptr};
        farTable[2] = {"Far", DC_INT, 0, DC_STATIC, staticInt(7), nullptr};
        farTable[LINK] = {"Linked", DC_STRUCT, 0, DC_HANDLER, PropAccess(), kFar};
        devices[0] = {kTable, 1, 0, END};
        devices[1] = {farTable, 1, 0, END};
        register_proplist(devices, 2);
        RegisterAccess ra;
        ra.read = regRead;
        ra.write = regWrite;
        setRegisterAccess(ra);
        // The tests count on cleared registers: Elem then reads 0, which is why no child of Bank
        // has the value 4 in ConstantsAndNodes.
        std::memset(regs, 0, sizeof regs);
        calls = 0;
        lastType = -1;
        vInt = 5;
        std::strcpy(vText, "hello");
    }
    void TearDown() override
    {
        setRegisterAccess(RegisterAccess());
        register_proplist(g_devices, g_ndevices);
    }
    // With DC_INVALID a read takes the entry's own type and reports it in v.type. For text and
    // bytes, len is the room the caller offers. The braces clear the value and the flags, so no
    // old pointer or DCV_ABORTED gets in.
    static DCValue value(PropertyType type = DC_INVALID, uint32_t len = 0)
    {
        DCValue v{};
        v.type = type;
        v.len = len;
        return v;
    }
};

TEST_F(Engine, TokensAddressEntriesOrTheRoot)
{
    EXPECT_STREQ("Int", property_getname(INT));
    EXPECT_STREQ("Test", property_getname(END)); // not below nproperties
    // The largest index a token can hold. Like END it falls back to the root instead of reading
    // past the table.
    EXPECT_STREQ("Test", property_getname(0xFFF));
    EXPECT_STREQ("Far", property_getname(0x10000002));  // device 1
    EXPECT_STREQ("Mode", property_getname(0x50000003)); // no device 5: device 0
    EXPECT_EQ(0u, local_getroot());
}

TEST_F(Engine, ChildListing)
{
    // The second argument is the child already seen; the parent's own token or kNoToken starts the
    // list.
    EXPECT_EQ(static_cast<dctoken>(INT), property_select(0, 0));
    EXPECT_EQ(static_cast<dctoken>(INT), property_select(0, kNoToken));
    EXPECT_EQ(static_cast<dctoken>(BOOL), property_select(0, INT));
    // The hidden entry is skipped, the inactive one is not.
    EXPECT_EQ(static_cast<dctoken>(QUIET), property_select(0, RANGED));
    EXPECT_EQ(static_cast<dctoken>(kNoToken), property_select(0, NOGET));
    EXPECT_EQ(static_cast<dctoken>(kNoToken), property_select(0, COUNT)); // not a child of the root
    EXPECT_EQ(static_cast<dctoken>(kNoToken), property_select(INT, INT)); // a leaf
    // A child keeps the device and offset bits of its parent.
    EXPECT_EQ(0x00005000u | MIN, property_select(0x00005000u | RANGED, 0x00005000u | RANGED));
    // The linked node goes on among the children of its partner on device 1.
    dctoken own = property_select(LINK, LINK);
    EXPECT_EQ(static_cast<dctoken>(OWN), own);
    // OWN is the last of the node's own children, so the listing goes on in kFar on device 1,
    // whose one entry is row 2: 1 << 28 | 2 is 0x10000002.
    dctoken far = property_select(LINK, own);
    EXPECT_EQ(0x10000002u, far);
    EXPECT_STREQ("Far", property_getname(far));
    // The previous token now names device 1 while the parent is still the node on device 0; the
    // end of the partner's list ends the whole listing.
    EXPECT_EQ(static_cast<dctoken>(kNoToken), property_select(LINK, far));
}

TEST_F(Engine, NameLookupAndPaths)
{
    EXPECT_EQ(static_cast<dctoken>(INT), findProperty_ByName(0, "iNT"));
    EXPECT_EQ(static_cast<dctoken>(HIDDEN), findProperty_ByName(0, "hidden")); // hidden ones are found
    EXPECT_EQ(0x10000002u, findProperty_ByName(LINK, "far"));
    EXPECT_EQ(static_cast<dctoken>(kNoToken), findProperty_ByName(0, "Nothing"));

    // The expected tokens carry the index times Bank's stride of 4 in the offset bits:
    // "Bank[2].Field" gives 2 * 4 = 8, hence 8 << 12 | FIELD. The offset of the element passes on
    // to its child.
    struct Case {
        const char* path;
        dctoken token;
    } cases[] = {
        {"Int", INT},
        {"ranged.MAX", MAX},
        {"Link.Far", 0x10000002u},
        {"Bank[1]", (4u << 12) | ELEM},
        {"Bank[2].Field", (8u << 12) | FIELD},
        {"Bank[", BANK},          // unclosed: the array node itself
        {"Bank[3]", kNoToken},    // the count is 3
        {"Bank[64]", kNoToken},   // indices 0 to 63
        {"Bank[1][0]", kNoToken}, // one bracket per path
        {"Bank[x]", kNoToken},
        {"Bank[1].Nope", kNoToken},
        {"Int[1]", kNoToken}, // not an array
        {"Int.x", kNoToken},
        {"Nothing", kNoToken},
        {"Int]", kNoToken},
        {"", kNoToken},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.token, property_parsename(nullptr, c.path)) << c.path;
    std::string longName(64, 'a');
    EXPECT_EQ(static_cast<dctoken>(kNoToken), property_parsename(nullptr, longName.c_str()));
    EXPECT_EQ(0x4000u | ELEM, encode_arraytoken(BANK, ELEM, 1));
}

TEST_F(Engine, VariablesOfEveryType)
{
    DCValue v = value();
    ASSERT_EQ(0, property_get(nullptr, INT, &v));
    EXPECT_EQ(DC_INT, v.type);
    EXPECT_EQ(5, v.value.i);
    v = value(DC_INT);
    v.value.i = -8;
    EXPECT_EQ(0, property_set(nullptr, INT, &v));
    EXPECT_EQ(-8, vInt);
    v = value(DC_BOOL);
    v.value.i = 0x102;
    EXPECT_EQ(0, property_set(nullptr, BOOL, &v));
    EXPECT_EQ(2, vBool); // its low 8 bits
    v = value();
    EXPECT_EQ(0, property_get(nullptr, MODE, &v));
    EXPECT_EQ(-3, v.value.i); // signed 16 bits
    // A number variable refuses bytes (they would land in it as a pointer).
    v = value(DC_STRING, 4);
    EXPECT_EQ(DCERR_PROPERTY_TYPE_MATCH, property_set(nullptr, INT, &v));
    EXPECT_EQ(-8, vInt);

    // Text: exactly length + 1 fits, one byte less asks for the length.
    v = value(DC_STRING, 6);
    ASSERT_EQ(0, property_get(nullptr, TEXT, &v));
    EXPECT_EQ(6u, v.len);
    EXPECT_STREQ("hello", static_cast<const char*>(v.value.p));
    EXPECT_NE(static_cast<void*>(vText), v.value.p); // a copy: the owner may change the text meanwhile
    v = value(DC_STRING, 5);
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, property_get(nullptr, TEXT, &v));
    EXPECT_EQ(6u, v.len);

    // A text write: the bytes go into a stage, the commit copies them in.
    v = value(DC_STRING, 17);
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, property_set(nullptr, TEXT, &v));
    // A set with DC_STRING begins a write and returns in v.value.p the memory the caller has to
    // fill; the same v sent again as DC_COMMAND commits it. The size is checked at the begin, so
    // 17 bytes for a variable of 16 are refused before any are received.
    v = value(DC_STRING, 16);
    ASSERT_EQ(0, property_set(nullptr, TEXT, &v));
    ASSERT_NE(nullptr, v.value.p);
    std::memset(v.value.p, 'x', 16);
    EXPECT_STREQ("hello", vText);
    v.type = DC_COMMAND;
    EXPECT_EQ(0, property_set(nullptr, TEXT, &v));
    EXPECT_EQ(std::string(15, 'x'), vText); // a full variable is cut to its size less one
    // A released (failed) write changes nothing.
    v = value(DC_STRING, 3);
    ASSERT_EQ(0, property_set(nullptr, TEXT, &v));
    std::memcpy(v.value.p, "ab", 3);
    DCValue release = value(DC_COMMAND);
    release.flags = DCV_ABORTED;
    EXPECT_EQ(0, property_set(nullptr, TEXT, &release));
    EXPECT_EQ(std::string(15, 'x'), vText);
    // v still carries the stage and its length of 3, so its commit goes through even after the
    // release, which came in a DCValue of its own without them.
    v.type = DC_COMMAND;
    EXPECT_EQ(0, property_set(nullptr, TEXT, &v));
    EXPECT_STREQ("ab", vText);

    // A buffer has its declared size.
    v = value(DC_BUFFER, 7);
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, property_get(nullptr, BLOB, &v));
    EXPECT_EQ(8u, v.len);
    v = value(DC_BUFFER, 100);
    ASSERT_EQ(0, property_get(nullptr, BLOB, &v));
    EXPECT_EQ(8u, v.len);
    EXPECT_EQ(0, std::memcmp(vBlob, v.value.p, 8));

    v = value();
    // Unlike property_get this hands out the variable itself with its full size of 16, not the
    // length of its text, so what the owner changes later shows through the pointer. A constant is
    // refused.
    ASSERT_EQ(0, property_getbuf(nullptr, TEXT, &v));
    EXPECT_EQ(static_cast<void*>(vText), v.value.p);
    EXPECT_EQ(16u, v.len);
    EXPECT_EQ(DCERR_PROPERTY_TYPE_MATCH, property_getbuf(nullptr, CONST, &v));
}

TEST_F(Engine, ConstantsAndNodes)
{
    DCValue v = value();
    ASSERT_EQ(0, property_get(nullptr, CONST, &v));
    EXPECT_EQ(42, v.value.i);
    v = value();
    ASSERT_EQ(0, property_get(nullptr, PI, &v));
    EXPECT_FLOAT_EQ(3.5f, v.value.f);
    v = value(DC_STRING, 6);
    // "static" needs 6 + 1 = 7 bytes. The refusal still fills in len and type, so the caller can
    // come back with enough room.
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, property_get(nullptr, NAME, &v));
    EXPECT_EQ(7u, v.len);
    EXPECT_EQ(DC_STRING, v.type);
    v = value(DC_STRING, 7);
    ASSERT_EQ(0, property_get(nullptr, NAME, &v));
    EXPECT_STREQ("static", static_cast<const char*>(v.value.p));
    v = value();
    ASSERT_EQ(0, property_get(nullptr, EVENT, &v));
    EXPECT_EQ(3, v.value.i);
    v = value();
    EXPECT_EQ(DCERR_PROPERTY_TYPE_UNKNOWN, property_get(nullptr, 0, &v)); // the root
    v = value(DC_FLOAT);
    // Pi has no DCF_READONLY flag, so this refusal comes from its location, DC_STATIC. The case
    // after it shows that a wrong type is answered before that.
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, property_set(nullptr, PI, &v));
    v = value(DC_INT);
    EXPECT_EQ(DCERR_PROPERTY_TYPE_MATCH, property_set(nullptr, PI, &v));
    // A node with no functions.
    v = value();
    EXPECT_EQ(DCERR_PROPERTY_HANDLER, property_get(nullptr, NOGET, &v));
    v = value(DC_INT);
    EXPECT_EQ(DCERR_PROPERTY_HANDLER, property_set(nullptr, NOGET, &v));

    struct Desc {
        dctoken token;
        PropertyType type;
        uint32_t len;
    } descs[] = {{NAME, DC_STRING, 7}, {TEXT, DC_STRING, 6}, {BLOB, DC_BUFFER, 8}, {INT, DC_INT, 0}, {0, DC_ROOT, 0}};
    for (const Desc& d : descs) {
        // The 99 makes sure that a len of 0 was written by property_getdesc. Text reports its
        // present length plus one, 6 here because SetUp put "hello" back.
        v = value(DC_INVALID, 99);
        EXPECT_EQ(0, property_getdesc(nullptr, d.token, &v));
        EXPECT_EQ(d.type, v.type) << d.token;
        EXPECT_EQ(d.len, v.len) << d.token;
    }
    // value_cmp compares against this global, so it must be set before the walk over the children.
    // 3 finds Count, 4 matches no child.
    g_cmp_value = 3;
    EXPECT_EQ(static_cast<dctoken>(COUNT), iterate_children(BANK, value_cmp));
    g_cmp_value = 4;
    EXPECT_EQ(static_cast<dctoken>(kNoToken), iterate_children(BANK, value_cmp));
}

TEST_F(Engine, AccessFlagsComeBeforeRangeAndHandler)
{
    DCValue v = value(DC_INT);
    v.value.i = 99; // out of range too
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, property_set(nullptr, RO, &v));
    v = value();
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, property_get(nullptr, WO, &v));
    EXPECT_EQ(0, calls);
    v = value();
    EXPECT_EQ(0, property_get(nullptr, RO, &v));
    EXPECT_EQ(DC_INT, lastType); // called with the entry's type
    EXPECT_EQ(77, v.value.i);

    v = value(DC_INT);
    v.value.i = 11;
    EXPECT_EQ(DCERR_PROPERTY_RANGE, property_set(nullptr, RANGED, &v));
    // The one call is the read of Ro above, so 11 was stopped before it reached fnSet.
    EXPECT_EQ(1, calls);
    v.value.i = 10;
    EXPECT_EQ(0, property_set(nullptr, RANGED, &v));
    EXPECT_EQ(10, lastValue);
    // Handlers take what they are given.
    v = value(DC_FLOAT);
    EXPECT_EQ(0, property_set(nullptr, FN, &v));
    EXPECT_EQ(DC_FLOAT, lastType);
    // The release call keeps its type.
    v = value(DC_COMMAND);
    EXPECT_EQ(0, property_get(nullptr, FN, &v));
    EXPECT_EQ(DC_COMMAND, lastType);

    v = value(DC_INT);
    v.value.i = 1;
    // This code is a warning, not a refusal: the write takes place, as the 1 read back below
    // proves.
    EXPECT_EQ(DCWARN_PROPERTY_INACTIVE, property_set(nullptr, QUIET, &v));
    v = value();
    EXPECT_EQ(DCWARN_PROPERTY_INACTIVE, property_get(nullptr, QUIET, &v));
    EXPECT_EQ(1, v.value.i);
}

TEST_F(Engine, RegisterFieldsAndArrays)
{
    regs[0x10] = 0xAB; // most significant byte first: 0xABCD, bits 4..7 are 0xC
    regs[0x11] = 0xCD;
    DCValue v = value();
    ASSERT_EQ(0, property_get(nullptr, REG, &v));
    EXPECT_EQ(0xC, v.value.i);
    EXPECT_EQ(2u, v.len);
    v = value(DC_INT);
    // 0x13 keeps its low four bits, 3, and 0xABCD becomes 0xAB3D. The engine must preserve the
    // other twelve bits of the register when it writes a field.
    v.value.i = 0x13; // masked to the field
    ASSERT_EQ(0, property_set(nullptr, REG, &v));
    EXPECT_EQ(0xAB, regs[0x10]);
    EXPECT_EQ(0x3D, regs[0x11]);

    // Element i of the array lies i times the stride further.
    regs[0x44] = 0x78;
    // Elem has no DCF_MSBFIRST, so its low byte comes first: 0x78 at 0x40 + 1 * 4 and 0x56 after
    // it read as 0x5678.
    regs[0x45] = 0x56;
    dctoken second = property_parsename(nullptr, "Bank[1]");
    v = value();
    ASSERT_EQ(0, property_get(nullptr, second, &v));
    EXPECT_EQ(0x5678, v.value.i);
    v = value(DC_INT);
    v.value.i = 0x21;
    // Field has its own base 0x80; the offset 8 of element 2 leads to 0x88.
    ASSERT_EQ(0, property_set(nullptr, property_parsename(nullptr, "Bank[2].Field"), &v));
    EXPECT_EQ(0x21, regs[0x88]);
    // The array node reads its element at the node's offset.
    v = value();
    ASSERT_EQ(0, property_get(nullptr, (1u << 12) * 4 | BANK, &v));
    EXPECT_EQ(0x5678, v.value.i);
    EXPECT_EQ(DC_INT, v.type);

    // A register text is received first and written at the commit.
    v = value(DC_STRING, 3);
    ASSERT_EQ(0, property_set(nullptr, REGTEXT, &v));
    std::memcpy(v.value.p, "ok", 3);
    v.type = DC_COMMAND;
    ASSERT_EQ(0, property_set(nullptr, REGTEXT, &v));
    EXPECT_STREQ("ok", reinterpret_cast<const char*>(regs + 0x20));
    v = value(DC_STRING, 4);
    ASSERT_EQ(0, property_get(nullptr, REGTEXT, &v));
    // A register text reports the full width of the register, 4, where a text variable would
    // report its length plus one, 3.
    EXPECT_EQ(4u, v.len);
    EXPECT_STREQ("ok", static_cast<const char*>(v.value.p));
    v = value(DC_STRING, 3);
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, property_get(nullptr, REGTEXT, &v));
    EXPECT_EQ(4u, v.len);

    // Without a register access nothing is read or written, with success.
    setRegisterAccess(RegisterAccess());
    v = value();
    EXPECT_EQ(0, property_get(nullptr, REG, &v));
    EXPECT_EQ(0, v.value.i);
}

TEST(EngineUnregistered, StopsTheProgram)
{
    // The statement runs in a child process, so the emptied device list does not reach the tests
    // after it. The pattern is matched against the assertion message on stderr, in which NULL
    // appears expanded; the backslashes keep its brackets and star from acting as pattern signs.
    EXPECT_DEATH(
        {
            register_proplist(nullptr, 0);
            property_getname(1);
        },
        "g_c.devices != \\(\\(void \\*\\)0\\)");
}

} // namespace
