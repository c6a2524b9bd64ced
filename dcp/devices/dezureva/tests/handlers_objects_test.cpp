// Module object access over the wire: the controller's modules and their
// named properties, selected by index and by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controllerservertest.h"
#include "demomodel.h"
#include "handlerclient.h"
#include "handlers.h"
#include "vrobase.h"
#include "vroctrl.h"
#include "vroglobals.h"
#include "vrosystem.h"

using namespace dezureva;
using namespace dezureva::test;

namespace {

// Compares whole names, under threadMutex, and gives the position objSelect takes. The result is
// -1 when no module carries the name, so callers assert it is at least 0 before they index objpool
// with it.
int poolIndexOf(const char* entity)
{
    return underLock([&] {
        for (int i = 0; i < objpoolsize; ++i)
            if (std::string(objpool[i]->getEntityName()) == entity)
                return i;
        return -1;
    });
}

// Gives one part more than there are bars and keeps empty parts: "a||b" becomes "a", "" and "b",
// and an empty text becomes one empty part. The tests rely on this when they take the number of
// parts as the number of entries.
std::vector<std::string> split(const std::string& text, char bar)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(bar, from)) != std::string::npos; from = at + 1)
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    // compare clips the range to the text's end, so a text shorter than the prefix counts as
    // unequal and does not throw.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The modules publish some of their properties while they start (the
// statistic module its counters once they are restored): the tests look at
// a controller that has reached IDLE.
class ObjectHandlerTest : public ControllerServerTest {
protected:
    void SetUp() override
    {
        ControllerServerTest::SetUp();
        // The base SetUp has to run first, since the wait uses the controller. A failed assertion
        // here keeps the test body from running.
        ASSERT_TRUE(controller->waitForSystemState(SYS_IDLE, 30000));
    }
};

TEST_F(ObjectHandlerTest, ModulesAreDescribedByIndex)
{
    DcpClient c(controller->url());
    int32_t n = 0;
    ASSERT_EQ(0, c.getInt("objCnt", &n));
    ASSERT_EQ(DemoModel::kPoolSize, n);

    // The controller keeps the selection between requests: objSelect is set once per round and the
    // reads after it refer to that module.
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(0, c.setInt("objSelect", i));
        std::string name;
        ASSERT_EQ(0, c.getText("objType", &name));
        int32_t count = -1, revision = -1;
        ASSERT_EQ(0, c.getInt("objPropCnt", &count));
        ASSERT_EQ(0, c.getInt("objRevision", &revision));
        // The lock is taken only once the replies are in, because the handlers take threadMutex
        // too and a request sent while holding it could block. EXPECT is used since ASSERT does
        // not compile in a lambda that returns a value.
        underLock([&] {
            EXPECT_EQ(objpool[i]->getEntityName(), name);
            EXPECT_EQ(objpool[i]->getPropCount(), count);
            EXPECT_EQ(objpool[i]->getRevision(), revision);
            return 0;
        });
    }

    const int hwio = poolIndexOf("HWIO");
    ASSERT_GE(hwio, 0);
    ASSERT_EQ(0, c.setInt("objSelect", hwio));
    ASSERT_EQ(0, c.setInt("objPropSelect", 1));
    std::string property;
    ASSERT_EQ(0, c.getText("objPropertyType", &property));
    EXPECT_EQ("SystemTemp", property);
    // The two start values differ, so the comparison below cannot pass when neither read stores
    // anything.
    int32_t value = -1, direct = -2;
    ASSERT_EQ(0, c.getInt("objProperty", &value));
    underLock([&] { return objpool[hwio]->getProperty(1, &direct); });
    EXPECT_EQ(direct, value);

    // Names are checked against the client's room.
    uint32_t needed = 0;
    // A room of 4 bytes holds the letters of "HWIO" but not the zero byte, hence 5 needed.
    // "SystemTemp" has 10 letters and needs 11.
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.getText("objType", &property, 4, &needed));
    EXPECT_EQ(5u, needed);
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.getText("objPropertyType", &property, 4, &needed));
    EXPECT_EQ(11u, needed);

    // An index outside the pool.
    for (int32_t invalid : {n, -1}) {
        SCOPED_TRACE(invalid);
        ASSERT_EQ(0, c.setInt("objSelect", invalid));
        int32_t x = 0;
        EXPECT_EQ(-2, c.getInt("objPropCnt", &x));
        EXPECT_EQ(-2, c.getInt("objRevision", &x));
        EXPECT_EQ(-2, c.getInt("objProperty", &x));
        EXPECT_EQ(-2, c.setInt("objProperty", 1));
        EXPECT_EQ(-2, c.getText("objType", &property));
        EXPECT_EQ(-2, c.getText("objPropertyType", &property));
        EXPECT_EQ(-2, c.getText("objPropertyInfo", &property));
    }
}

TEST_F(ObjectHandlerTest, PropertiesAreSelectedByNameAndReadAsPropertyTexts)
{
    DcpClient c(controller->url());
    const int hwio = poolIndexOf("HWIO");
    ASSERT_GE(hwio, 0);

    // Both parts are prefixes: "SYS" is SYSTEM, "Sys" is SystemTemp.
    ASSERT_EQ(0, c.setText("objPropSelectByName", "HWIO.Sys|SYS.state|DISPLAY.opmode"));
    std::string text;
    ASSERT_EQ(0, c.getText("objPropSelectByName", &text));
    EXPECT_EQ("HWIO.SystemTemp|SYSTEM.state|DISPLAY.opmode", text);
    int32_t module = -1, property = -1;
    // The first entry of the list also becomes the single selection, so the index based properties
    // now refer to HWIO and its property 1.
    ASSERT_EQ(0, c.getInt("objSelect", &module));
    ASSERT_EQ(0, c.getInt("objPropSelect", &property));
    EXPECT_EQ(hwio, module);
    EXPECT_EQ(1, property);

    ASSERT_EQ(0, c.getText("objPropertyInfo", &text));
    const std::vector<std::string> texts = split(text, '|');
    ASSERT_EQ(3u, texts.size()) << text;
    EXPECT_TRUE(startsWith(texts[0], "VroProp(HWIO.SystemTemp,is=")) << texts[0];
    EXPECT_TRUE(startsWith(texts[1], "VroProp(SYSTEM.state,is=")) << texts[1];
    EXPECT_TRUE(startsWith(texts[2], "VroProp(DISPLAY.opmode,is=")) << texts[2];
    for (const std::string& t : texts)
        EXPECT_EQ(')', t.back()) << t;
    // The same texts through objPropertyValue; the values themselves may
    // have moved on in between (state, temperature), the names not.
    std::string same;
    ASSERT_EQ(0, c.getText("objPropertyValue", &same));
    const std::vector<std::string> again = split(same, '|');
    ASSERT_EQ(texts.size(), again.size()) << same;
    // Each text is cut before "is=", which leaves for example "VroProp(HWIO.SystemTemp," to
    // compare.
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(texts[i].substr(0, texts[i].find("is=")), again[i].substr(0, again[i].find("is=")));
    uint32_t needed = 0;
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.getText("objPropertyInfo", &same, 10, &needed));
    EXPECT_GT(needed, 10u) << "the length of the whole text (the values may have changed its length)";
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.getText("objPropSelectByName", &same, 10, &needed));
    // The names have 15, 12 and 14 characters, the two bars make 43, and the zero byte 44.
    EXPECT_EQ(44u, needed);

    // Failures: the first module that matches decides, a name without the
    // separator, an unknown module. The entries before a failure stay.
    EXPECT_EQ(-2, c.setText("objPropSelectByName", "SYS.Temp"));
    EXPECT_EQ(-2, c.setText("objPropSelectByName", "HWIOSystemTemp"));
    ASSERT_EQ(0, c.getText("objPropSelectByName", &text));
    EXPECT_EQ("HWIO.SystemTemp|SYSTEM.state|DISPLAY.opmode", text) << "only failing items change nothing";
    // A failure status does not mean an unchanged selection: the valid first entry has already
    // replaced the three earlier ones when NOPE.x fails.
    EXPECT_EQ(-2, c.setText("objPropSelectByName", "DISPLAY.opmode|NOPE.x"));
    ASSERT_EQ(0, c.getText("objPropSelectByName", &text));
    EXPECT_EQ("DISPLAY.opmode", text);
    const std::string log = controller->logText();
    EXPECT_NE(std::string::npos, log.find("set_objPropSelectByName prop SYS.Temp not found"));
    EXPECT_NE(std::string::npos, log.find("set_objPropSelectByName prop HWIOSystemTemp misses separator '.'"));
    EXPECT_NE(std::string::npos, log.find("set_objPropSelectByName prop NOPE.x not found"));

    // At most 30 entries, and a text of at most 1023 bytes.
    std::string many;
    // The 31 entries and 30 bars take 216 bytes, far below the text limit, so the entry limit
    // alone causes the -2. The first 30 stay selected, and repeated names count as separate
    // entries.
    for (int i = 0; i < 31; ++i)
        many += i ? "|HWIO.L" : "HWIO.L";
    EXPECT_EQ(-2, c.setText("objPropSelectByName", many));
    ASSERT_EQ(0, c.getText("objPropSelectByName", &text));
    EXPECT_EQ(30u, split(text, '|').size());
    ASSERT_EQ(0, c.getText("objPropertyInfo", &text));
    EXPECT_EQ(30u, split(text, '|').size());
    // 16 characters and 1010 more make 1026, over the limit, so the answer is the size error and
    // not the -2 of a failed lookup.
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.setText("objPropSelectByName", "HWIO.SystemTemp|" + std::string(1010, 'x')));
    EXPECT_EQ(0, lockRuleBreaches());
}

TEST_F(ObjectHandlerTest, SelectedPropertyIsSetAsAnInteger)
{
    DcpClient c(controller->url());
    ASSERT_TRUE(controller->waitForSystemState(SYS_IDLE));
    ASSERT_EQ(0, c.setText("objPropSelectByName", "HWIO.SystemTemp"));
    ASSERT_EQ(0, c.setInt("objProperty", 25));
    std::string text;
    ASSERT_EQ(0, c.getText("objPropertyInfo", &text));
    // The info text carries the value set apart from the current one after "is=", so the test
    // looks for "set=" there and does not read objProperty back.
    EXPECT_NE(std::string::npos, text.find(",set=25")) << text;

    // A float is taken by its value, not by its bits; texts are no number.
    ASSERT_EQ(0, c.setFloat(c.token("objProperty"), 30.4f));
    ASSERT_EQ(0, c.getText("objPropertyInfo", &text));
    EXPECT_NE(std::string::npos, text.find(",set=30")) << text;
    EXPECT_EQ(DCERR_PROPERTY_TYPE_MATCH, c.setText("objProperty", "31"));

    // While another client is connected, only it may set.
    ASSERT_EQ(0, underLock([&] {
                  setGlobalArray(gRemoteHost, "10.1.2.3");
                  return controller->model().system().connectDevice();
              }));
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, c.setInt("objProperty", 40));
    int32_t value = 0;
    EXPECT_EQ(0, c.getInt("objProperty", &value));
    ASSERT_EQ(0, c.getText("objPropertyInfo", &text));
    // Still 30: neither the text "31" nor the refused 40 reached the property, while reading
    // stayed allowed.
    EXPECT_NE(std::string::npos, text.find(",set=30")) << text;
    EXPECT_EQ(0, underLock([&] { return controller->model().system().disconnectDevice(); }));
}

} // namespace
