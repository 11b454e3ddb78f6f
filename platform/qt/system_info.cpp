/*
 * Reads machine facts from small system files and judges reachability from the interface list and
 * the kernel's route tables. File access goes through readFile, where a file that cannot be opened
 * reads as empty, so each caller ends in its own "nothing found" answer. The two route parsers
 * take the table as text and touch no file.
 */
#include "platform/qt/system_info.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <fstream>
#include <sstream>

namespace zo::qt {

namespace {

// Reads to the end of the stream instead of asking for the size, since files under /proc report a
// size of 0.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
    s.pop_back();
  size_t start = s.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : s.substr(start);
}

bool hasUsableInterface() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* it = list; it && !found; it = it->ifa_next) {
    // An interface without an address can be listed with a null ifa_addr.
    if (!it->ifa_addr) continue;
    int family = it->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    unsigned flags = it->ifa_flags;
    if ((flags & IFF_LOOPBACK) || !(flags & IFF_UP) || !(flags & IFF_RUNNING)) continue;
    found = true;
  }
  freeifaddrs(list);
  return found;
}

}  // namespace

std::string osVersion(const std::string& osReleasePath) {
  std::istringstream in(readFile(osReleasePath));
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 tests only the start of the line; the 11 below is the length of
    // "VERSION_ID=".
    if (line.rfind("VERSION_ID=", 0) != 0) continue;
    std::string value = trim(line.substr(11));
    // The size test keeps a lone quote from serving as both the opening and the closing one.
    // `"12"` has 4 characters, and the 2 from position 1 remain.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

std::string machineModel(const std::string& productNamePath) {
  std::string name = trim(readFile(productNamePath));
  return name.empty() ? "Unknown" : name;
}

bool hasIpv4DefaultRoute(const std::string& table) {
  std::istringstream in(table);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags, refCnt, use, metric, mask;
    if (!(fields >> iface >> destination >> gateway >> flags >> refCnt >> use >> metric >> mask)) continue;
    unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
    // The mask is needed too: a route with destination 00000000 and a nonzero mask covers only
    // part of the address space. The flags are hexadecimal, with bit 0x1 for "up", so 0003 passes.
    if (destination == "00000000" && mask == "00000000" && (flagBits & 0x1) && iface != "lo") return true;
  }
  return false;
}

bool hasIpv6DefaultRoute(const std::string& table) {
  std::istringstream in(table);
  std::string line;
  // Unlike the IPv4 table, this one has no header line to skip.
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string destination, prefix, source, sourcePrefix, nextHop, metric, refCnt, use, flags, iface;
    if (!(fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >> refCnt >> use >>
          flags >> iface))
      continue;
    // The address is written as 32 hex digits without colons and the prefix length as two. The
    // kernel can list a default entry on lo that leads nowhere, hence the device test.
    if (destination == std::string(32, '0') && prefix == "00" && iface != "lo") return true;
  }
  return false;
}

bool isNetworkReachable(const std::string& routeTable, const std::string& ipv6RouteTable) {
  if (!hasUsableInterface()) return false;
  // A default route of either family is enough, whichever family the interface's address has.
  return hasIpv4DefaultRoute(readFile(routeTable)) || hasIpv6DefaultRoute(readFile(ipv6RouteTable));
}

}  // namespace zo::qt
