// Scan-job handlers over the wire against the controller's scan manager.
#include <gtest/gtest.h>

#include <string>

#include "controllerservertest.h"
#include "demomodel.h"
#include "handlerclient.h"
#include "handlers.h"
#include "ini2.h"
#include "scannerpath.h"
#include "vroglobals.h"
#include "vroscanmanager.h"
#include "vrosystem.h"

using namespace dezureva;
using namespace dezureva::test;

namespace {

std::string job(const std::string& id)
{
    return "{\"AcquisitionJobUID\":\"" + id + "\",\"Patient\":\"x\"}";
}

class JobHandlerTest : public ControllerServerTest {
protected:
    int32_t changeCount(DcpClient& c)
    {
        int32_t n = -1;
        EXPECT_EQ(0, c.getInt("SmJobChangeCount", &n));
        return n;
    }
};

TEST_F(JobHandlerTest, JobsWaitOnlyInScanJobMode)
{
    DcpClient c(controller->url());
    // The settings are loaded once the scanner is ready.
    ASSERT_TRUE(controller->waitForSystemState(SYS_IDLE));
    int32_t on = -1;
    ASSERT_EQ(0, c.getInt("SmEnabled", &on));
    ASSERT_EQ(0, on);
    EXPECT_EQ(SM_ERR_MODE_OFF, c.setText("SmJobAdd", job("J1")));
    EXPECT_EQ(SM_ERR_MODE_OFF, c.setText("SmJobState", "J1"));

    // Switched on: recorded in the device settings.
    ASSERT_EQ(0, c.setInt("SmEnabled", 1));
    ASSERT_EQ(0, c.getInt("SmEnabled", &on));
    EXPECT_EQ(1, on);
    ini2 device;
    ASSERT_EQ(0, device.load(scannerPath("/opt/device.ini").c_str()));
    long stored = 0;
    device.get("UserSettings", "ScanManagerEnabled", &stored, 0L);
    EXPECT_EQ(1, stored);
    EXPECT_EQ(DCERR_PROPERTY_TYPE_MATCH, c.setText("SmEnabled", "1"));

    // The same job twice: the counter rises once.
    const int32_t before = changeCount(c);
    EXPECT_EQ(0, c.setText("SmJobAdd", job("J1")));
    EXPECT_EQ(SM_ERR_JOB_EXISTS, c.setText("SmJobAdd", job("J1")));
    EXPECT_EQ(before + 1, changeCount(c));
    // Without its id, or no JSON object at all.
    EXPECT_EQ(-2, c.setText("SmJobAdd", "{\"Patient\":\"x\"}"));
    EXPECT_EQ(-2, c.setText("SmJobAdd", "AcquisitionJobUID=J9"));
    EXPECT_EQ(0, c.setText("SmJobAdd", job("J2")));

    int32_t count = 0;
    ASSERT_EQ(0, c.getInt("SmJobCount", &count));
    EXPECT_EQ(2, count);
    EXPECT_EQ(SM_JOB_WAITING, c.setText("SmJobState", "J2"));
    EXPECT_EQ(SM_JOB_UNKNOWN, c.setText("SmJobState", "J7"));

    // The list: compact JSON by id, a new line and the zero byte.
    RawValue list = rawGet(c, "SmJobList", DC_BUFFER, 4096);
    ASSERT_EQ(0, list.status);
    const std::string expected = "{\"J1\":" + job("J1") + ",\"J2\":" + job("J2") + "}\n";
    EXPECT_EQ(expected, list.text());
    EXPECT_EQ(expected.size() + 1, list.len);
    RawValue shortRoom = rawGet(c, "SmJobList", DC_BUFFER, 10);
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, shortRoom.status);
    EXPECT_EQ(expected.size() + 1, shortRoom.len);

    // The active job is not removed; an unknown one answers 0 as well.
    ASSERT_EQ(0, c.setText("SmActiveJob", "J1"));
    std::string active;
    ASSERT_EQ(0, c.getText("SmActiveJob", &active));
    EXPECT_EQ("J1", active);
    EXPECT_EQ(SM_JOB_ACTIVE, c.setText("SmJobState", "J1"));
    EXPECT_EQ(0, c.setText("SmJobRemove", "J1"));
    EXPECT_EQ(0, c.setText("SmJobRemove", "J7"));
    EXPECT_EQ(0, c.setText("SmJobRemove", "J2"));
    ASSERT_EQ(0, c.getInt("SmJobCount", &count));
    EXPECT_EQ(1, count);
    EXPECT_EQ(SM_JOB_ACTIVE, c.setText("SmJobState", "J1"));

    // A number is no job text; a command value commits nothing.
    EXPECT_EQ(DCERR_PROPERTY_TYPE_MATCH, c.setInt("SmJobAdd", 1));
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.command("SmJobRemove", 0));
    EXPECT_EQ(0, lockRuleBreaches());
}

TEST_F(JobHandlerTest, EmptyListAndActiveJobBounds)
{
    DcpClient c(controller->url());
    RawValue list = rawGet(c, "SmJobList", DC_BUFFER, 64);
    ASSERT_EQ(0, list.status);
    EXPECT_EQ(4u, list.len);
    EXPECT_EQ(std::vector<uint8_t>({'{', '}', '\n', 0}), list.bytes);

    // At most 255 bytes with the zero byte.
    const std::string longest(254, 'a');
    ASSERT_EQ(0, c.setText("SmActiveJob", longest));
    std::string active;
    ASSERT_EQ(0, c.getText("SmActiveJob", &active));
    EXPECT_EQ(longest, active);
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.setText("SmActiveJob", std::string(300, 'b')));
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.setText("SmActiveJob", std::string(255, 'b')));
    ASSERT_EQ(0, c.getText("SmActiveJob", &active));
    EXPECT_EQ(longest, active);
    RawValue shortRoom = rawGet(c, "SmActiveJob", DC_STRING, 100);
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, shortRoom.status);
    EXPECT_EQ(255u, shortRoom.len);
    EXPECT_EQ(DCERR_PROPERTY_TYPE_MATCH, c.setInt("SmActiveJob", 3));
    // The id is emptied again by an empty text.
    ASSERT_EQ(0, c.setText("SmActiveJob", ""));
    underLock([] {
        EXPECT_STREQ("", gSmActiveJobId);
        return 0;
    });
}

TEST_F(JobHandlerTest, ScanJobModeChangesOnlyFromTheConnectedClientsAddress)
{
    DcpClient c(controller->url());
    ASSERT_TRUE(controller->waitForSystemState(SYS_IDLE));
    ASSERT_EQ(0, underLock([&] {
                  setGlobalArray(gRemoteHost, "10.1.2.3");
                  return controller->model().system().connectDevice();
              }));
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, c.setInt("SmEnabled", 1));
    int32_t on = -1;
    ASSERT_EQ(0, c.getInt("SmEnabled", &on));
    EXPECT_EQ(0, on);
    // Jobs come from any workstation.
    underLock([] { return gIsSmModeEnabled = 1; });
    EXPECT_EQ(0, c.setText("SmJobAdd", job("PC-2")));
    EXPECT_EQ(0, underLock([&] { return controller->model().system().disconnectDevice(); }));
    EXPECT_EQ(0, c.setInt("SmEnabled", 0));
}

} // namespace
