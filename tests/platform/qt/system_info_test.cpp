/*
 * Checks readings of system facts against text that the tests make up themselves. The version and
 * model readers are given file paths, while the route checks take the table's text directly. A
 * missing file leads to a fallback value, not an error. The last test changes the process
 * environment instead, so that the display request finds no session bus.
 */
#include "platform/qt/system_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/qt/display_awake.h"

namespace {

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before a reader gets the path.
std::string writeTemp(const std::string& name, const std::string& content) {
  std::string path = std::string(::testing::TempDir()) + name;
  std::ofstream(path) << content;
  return path;
}

TEST(SystemInfo, OsVersionFromOsRelease) {
  EXPECT_EQ(zo::qt::osVersion(writeTemp("os1", "NAME=\"X\"\nVERSION_ID=\"12\"\nID=x\n")), "12");
  EXPECT_EQ(zo::qt::osVersion(writeTemp("os2", "VERSION_ID=24.04\n")), "24.04");
  EXPECT_EQ(zo::qt::osVersion(writeTemp("os3", "NAME=x\n")), "");
  EXPECT_EQ(zo::qt::osVersion("/nonexistent/os-release"), "");
}

TEST(SystemInfo, MachineModelFallsBack) {
  EXPECT_EQ(zo::qt::machineModel(writeTemp("model", "Board 7\n")), "Board 7");
  EXPECT_EQ(zo::qt::machineModel("/nonexistent/product_name"), "Unknown");
}

TEST(SystemInfo, DefaultRouteTables) {
  const std::string header =
      "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n";
  // Destination and mask 00000000 make this a default route, and flags 0003 are up (1) plus
  // gateway (2). The down route below has 0002, without the up bit.
  EXPECT_TRUE(
      zo::qt::hasIpv4DefaultRoute(header + "eth0\t00000000\t0102A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"));
  // Only a subnet route: no way out.
  EXPECT_FALSE(
      zo::qt::hasIpv4DefaultRoute(header + "eth0\t0002A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"));
  // A default route that is down.
  EXPECT_FALSE(
      zo::qt::hasIpv4DefaultRoute(header + "eth0\t00000000\t0102A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"));
  EXPECT_FALSE(zo::qt::hasIpv4DefaultRoute(""));
  const std::string zero(32, '0');
  // Flags 00000003 again mean up and gateway; the lo line's 00200200 has neither bit.
  EXPECT_TRUE(zo::qt::hasIpv6DefaultRoute(zero + " 00 " + zero +
                                          " 00 fe800000000000000000000000000001 00000400 "
                                          "00000001 00000000 00000003 eth0\n"));
  // The kernel's unreachable default on lo does not count.
  EXPECT_FALSE(zo::qt::hasIpv6DefaultRoute(zero + " 00 " + zero + " 00 " + zero +
                                           " ffffffff 00000001 00000000 "
                                           "00200200 lo\n"));
}

TEST(SystemInfo, DisplayAwakeWithoutSessionBusIsALoggedNoOp) {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  zo::qt::DisplayAwake awake;
  EXPECT_EQ(awake.take("test", "testing"), zo::qt::DisplayAwake::Result::NoSessionBus);
  EXPECT_FALSE(awake.held());
  awake.release();  // nothing held: no-op
}

}  // namespace
