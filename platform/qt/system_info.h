// Facts about the machine: operating-system version, machine model, and whether the network can be
// reached at all (an interface up with an address and a default route).
#pragma once

#include <string>

namespace zo::qt {

// VERSION_ID of the os-release file (e.g. "12"); "" when it is missing. `path` for tests.
std::string osVersion(const std::string& osReleasePath = "/etc/os-release");
// The DMI product name, or "Unknown" when the machine does not say.
std::string machineModel(const std::string& productNamePath = "/sys/class/dmi/id/product_name");

// True when a non-loopback interface is up and running with an IPv4 or IPv6 address and the
// routing table has a default route. `routeTable` for tests (format of /proc/net/route).
bool isNetworkReachable(const std::string& routeTable = "/proc/net/route",
                        const std::string& ipv6RouteTable = "/proc/net/ipv6_route");

// Only the route-table part, for tests: true when `table` (contents of /proc/net/route) has an
// entry with destination 00000000 and mask 00000000 that is up.
bool hasIpv4DefaultRoute(const std::string& table);
// Same for /proc/net/ipv6_route: destination ::/0 on a device other than lo.
bool hasIpv6DefaultRoute(const std::string& table);

}  // namespace zo::qt
