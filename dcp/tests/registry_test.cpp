// Registry of hubs and ports, port names, and the local device.
#include <gtest/gtest.h>
#include <string>

#include "dcpclient.h"
#include "testlog.h"

namespace {

struct Registry : ::testing::Test {
    void SetUp() override
    {
        net_set_discovery("127.0.0.1", 9, 0); // probes stay on loopback
        ASSERT_EQ(ports_init(), 0);
    }
    void TearDown() override
    {
        // A test can end with more than one reference held, for instance when an ASSERT stops it
        // after a second ports_init(), so references are dropped until none is left.
        while (g_ports.refcount > 0)
            ports_exit();
        net_set_discovery(nullptr, DCP_DISCOVERY_PORT, DCP_DISCOVERY_LISTEN_PORT);
    }
    LogCapture log;
};

TEST_F(Registry, HubsAreRegisteredAndRebuilt)
{
    // The low half of a token is the node index and the bits above it hold the pool. Hubs sit in
    // pool 0, so UDP is node 1 there, while TCP's port list is 0x80010000, in pool 1.
    EXPECT_EQ(hub_fromname("TCP"), 0x80000000u);
    EXPECT_EQ(hub_fromname("UDP"), 0x80000001u);
    EXPECT_EQ(desc_fromtoken(hub_fromname("TCP"))->u.hub.methods, &tcp_methods);
    EXPECT_EQ(desc_fromtoken(hub_fromname("TCP"))->u.hub.ports, 0x80010000u);
    ASSERT_EQ(ports_init(), 0);
    // The second init just added a reference, so the first ports_exit() leaves the hubs in place
    // and the second one removes them.
    EXPECT_EQ(g_ports.refcount, 2);
    ports_exit();
    EXPECT_NE(desc_fromtoken(0x80000000u), nullptr);
    ports_exit();
    EXPECT_EQ(desc_fromtoken(0x80000000u), nullptr);
    EXPECT_EQ(g_ports.flags & 1, 0);
    ASSERT_EQ(ports_init(), 0);
    EXPECT_STREQ(portdesc_getname(0x80000001u), "UDP");
}

TEST_F(Registry, PortNamesFindOrCreateNodes)
{
    dctoken t = portid_fromname("TCP:192.168.0.7:2006");
    ASSERT_NE(t, DC_TOKEN_NONE);
    EXPECT_EQ(DCP_TOKEN_POOL(t), 1u);
    EXPECT_STREQ(portdesc_getname(t), "192.168.0.7:2006");
    // The hub prefix is matched without regard to case, and a known name returns its existing node
    // instead of a second one.
    EXPECT_EQ(portid_fromname("tcp:192.168.0.7:2006"), t);
    dctoken u = portid_fromname("Udp:10.0.0.1:7");
    EXPECT_EQ(DCP_TOKEN_POOL(u), 2u);
    EXPECT_EQ(portid_fromname("192.168.0.7:2006"), DC_TOKEN_NONE);
    EXPECT_EQ(portid_fromname("TC"), DC_TOKEN_NONE);
    EXPECT_EQ(portid_fromname("TCPX"), DC_TOKEN_NONE); // the hub's create needs a ':'

    DCDevice dev{};
    // 1 reports that the hub was changed, 0 that the device already had it.
    EXPECT_EQ(assign_hub(&dev, "UDP"), 1);
    EXPECT_STREQ(dev.peer.hub->name, "UDP");
    EXPECT_EQ(assign_hub(&dev, "udp"), 0);
}

TEST_F(Registry, FixedPoolsAndNameLimits)
{
    dctoken tcp = hub_fromname("TCP");
    for (int k = 0; k < DCP_PORT_NODES; k++) {
        dctoken t = Port(tcp, ("p" + std::to_string(k)).c_str(), nullptr, nullptr);
        ASSERT_NE(desc_fromtoken(t), nullptr);
        EXPECT_EQ(portbay_append(1, t), 0);
    }
    // With the pool full, creation fails through Port() and by name alike. The 64-character name
    // yields 0 instead of DC_TOKEN_NONE even now, so its length is judged before a node is sought;
    // 63 characters are accepted further down.
    EXPECT_EQ(Port(tcp, "full", nullptr, nullptr), DC_TOKEN_NONE);
    EXPECT_EQ(portid_fromname("TCP:1.2.3.4:5"), DC_TOKEN_NONE);
    EXPECT_EQ(Port(tcp, std::string(64, 'n').c_str(), nullptr, nullptr), 0u);

    // The node belongs to pool 1, so the list of pool 2 refuses it.
    EXPECT_EQ(portbay_append(2, 0x80010000u), -1);
    EXPECT_TRUE(LogCapture::contains("portbay_append(): Not a member!"));
    EXPECT_EQ(hub_append(0, 0x80010000u), -1);
    EXPECT_TRUE(LogCapture::contains("hub_append(): Not a hub!"));

    // Clearing the list gives every node back.
    EXPECT_EQ(portbay_clear(desc_fromtoken(tcp)->u.hub.ports), 0);
    // A previous token equal to the parent starts the walk, which ends at once on an emptied list.
    dctoken prev = tcp, next = 0;
    EXPECT_EQ(port_select(tcp, prev, &next), DCWARN_PROPERTY_NIL);
    EXPECT_EQ(next, DC_TOKEN_NONE);
    dctoken again = Port(tcp, std::string(63, 'n').c_str(), nullptr, nullptr);
    EXPECT_NE(desc_fromtoken(again), nullptr);

    // Six hubs at most: each owns one of the port pools.
    dctoken h[5];
    // TCP and UDP already hold two of the six places, so four of these five hubs succeed.
    int made = 0;
    for (int k = 0; k < 5; k++) {
        h[k] = Hub(0, ("H" + std::to_string(k)).c_str(), nullptr);
        if (desc_fromtoken(h[k]))
            made++;
    }
    EXPECT_EQ(made, 4);
    for (int k = 0; k < 5; k++)
        if (desc_fromtoken(h[k]))
            portdesc_free(h[k]);
}

TEST_F(Registry, LocalDeviceWalksHubsAndPorts)
{
    portid_fromname("TCP:127.0.0.1:2006");
    DCDevice *local = DC_LOCAL_DEVICE;
    // Preset to 5 so that the 0 checked below must have been written by the call.
    dctoken root = 5, t = 0;
    ASSERT_EQ(dcDevice_GetRoot(local, &root), 0);
    EXPECT_EQ(root, 0u);
    // Restarting the walk probes every hub, which empties their port lists.
    ASSERT_EQ(dcProperty_Select(local, root, root, &t), 0);
    DCValue v{};
    ASSERT_EQ(dcProperty_GetName(local, t, &v), 0);
    EXPECT_STREQ(static_cast<const char *>(v.value.p), "TCP");
    EXPECT_EQ(v.type, DC_STRING);
    DCValue d{};
    EXPECT_EQ(dcProperty_GetProto(local, t, &d), 0);
    EXPECT_EQ(d.type, DC_STRUCT);
    dctoken tcp = t;
    ASSERT_EQ(dcProperty_Select(local, root, t, &t), 0);
    ASSERT_EQ(dcProperty_GetName(local, t, &v), 0);
    EXPECT_STREQ(static_cast<const char *>(v.value.p), "UDP");
    EXPECT_EQ(dcProperty_Select(local, root, t, &t), DCWARN_PROPERTY_NIL);
    EXPECT_EQ(dcProperty_Select(local, tcp, tcp, &t), DCWARN_PROPERTY_NIL);

    dctoken p = portid_fromname("TCP:127.0.0.1:2006");
    // DC_TOKEN_NONE as the previous token starts at the first child and keeps the list, so the
    // port just created is found.
    ASSERT_EQ(dcProperty_Select(local, tcp, DC_TOKEN_NONE, &t), 0);
    EXPECT_EQ(t, p);
    EXPECT_EQ(dcProperty_Select(local, p, p, &t), DCWARN_PROPERTY_NIL); // a port has no children
}

} // namespace
