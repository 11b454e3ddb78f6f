/*
 * Clamps camera codes into text-list positions and gathers scan replies: the older scan merges by
 * SSID, the extended one appends packet after packet, repeats included.
 */
#include "app/params/core/wifi/WifiScan.h"

#include <algorithm>

#include "app/model/PayloadBytes.h"

namespace zo::params {

int connectWayIndex(int mode) { return std::clamp(mode, 0, int(kConnectWays.size()) - 1); }

int safeTypeIndex(int encryption) { return std::clamp(encryption - 1, 0, int(kSafeTypes.size()) - 1); }

void appendOncePerSsid(WifiAps& list, const WifiAps& entries) {
  for (const auto& entry : entries) {
    if (!entry) continue;
    // Searches the growing list, so repeats within `entries` are caught too; `list` itself must
    // hold no null.
    const bool known = std::any_of(list.begin(), list.end(), [&](const std::shared_ptr<WifiAp>& ap) {
      return ap->strSSID == entry->strSSID;
    });
    if (!known) list.push_back(entry);
  }
}

ExtendedScanPacket addExtendedScanPacket(WifiAps& scan, const uint8_t* data, int size) {
  ExtendedScanPacket packet;
  if (!data || size < 8) return packet;
  packet.carried = true;
  zo::model::PayloadReader in(data, size);
  packet.last = in.u32(4) == 1;
  const WifiAps entries = WifiList::readExtendedScan(data, size);
  packet.read = entries.size();
  for (const auto& entry : entries) {
    if (scan.size() >= ExtendedScanPacket::kMaxScanEntries) break;
    if (!entry) continue;
    scan.push_back(entry);
    ++packet.added;
  }
  // Entries left unvisited by the break count here: with 510 held, a packet of 5 adds 2 and drops
  // 3.
  packet.dropped = packet.read - packet.added;
  return packet;
}

}  // namespace zo::params
