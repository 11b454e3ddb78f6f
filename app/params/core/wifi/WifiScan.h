// The Wi-Fi page's lists and codes: the texts of a mode and a security code (clamped into their
// lists), the older scan's entries taken once per SSID, and the extended scan's packets gathered
// into one list per scan.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/model/PayloadWifi.h"

namespace zo::params {

inline constexpr std::array<const char*, 2> kConnectWays = {"路由", "点对点"};
inline constexpr std::array<const char*, 6> kSafeTypes = {"无",      "WEP",       "WPA-TKIP",
                                                          "WPA-AES", "WPA2-TKIP", "WPA2_AES"};

// Index into kConnectWays of a mode code: below 0 is 0, above 1 is 1.
int connectWayIndex(int mode);
// Index into kSafeTypes of an encryption code (1 none .. 6 WPA2_AES): 0 and below is "无", above
// 6 is "WPA2_AES".
int safeTypeIndex(int encryption);

using WifiAps = std::vector<std::shared_ptr<WifiAp>>;

// Appends the older scan's entries to `list`, each SSID once (the first entry of a name stays;
// two empty names are one name).
void appendOncePerSsid(WifiAps& list, const WifiAps& entries);

// One packet of an extended scan, added to the scan's list. A scan keeps at most kMaxScanEntries;
// the entries past the cap are dropped (the caller notes it once a scan).
struct ExtendedScanPacket {
  static constexpr size_t kMaxScanEntries = 512;
  bool carried = false;  // the packet was at least 8 bytes long
  bool last = false;     // the scan's final packet
  size_t added = 0;      // entries added to the list
  size_t read = 0;       // entries the packet held (bounded by its bytes)
  size_t dropped = 0;    // entries past the cap
};
ExtendedScanPacket addExtendedScanPacket(WifiAps& scan, const uint8_t* data, int size);

}  // namespace zo::params
