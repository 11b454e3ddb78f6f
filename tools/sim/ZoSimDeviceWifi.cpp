// The simulated device: Wi-Fi settings in the extended (332/336-byte) and basic (108/112-byte)
// forms, scans in both forms, tests and sets.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sdk/control/ZoFraming.h"
#include "sdk/tools/Zo_Primitives.h"
#include "tools/sim/ZoSimDevice.h"
#include "tools/sim/ZoSimRecords.h"

namespace {
constexpr size_t kBasicEntries = 26;  // the most a 0x4105 reply carries
}

// Entries are appended to what out already holds, and those read before a malformed line stay
// there when the result is false. Empty lines and lines starting with '#' are skipped.
bool ZoSimReadAps(const std::string& path, std::vector<ZoSimAp>* out) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, ',')) f.push_back(part);
    // getline yields no piece after a trailing comma, so "cafe,0,6,-50," and "cafe,0,6,-50" both
    // give four parts and mean an empty key.
    if (f.size() == 4) f.push_back("");
    // The length limits leave room for the zero byte in the 64-byte SSID and 256-byte key fields.
    // A comma inside a name or key makes a sixth part and fails the file.
    if (f.size() != 5 || f[0].empty() || f[0].size() > 63 || f[4].size() > 255) return false;
    ZoSimAp ap;
    ap.ssid = f[0];
    ap.mode = std::atoi(f[1].c_str());
    ap.encryption = std::atoi(f[2].c_str());
    ap.signal = std::atoi(f[3].c_str());
    ap.key = f[4];
    out->push_back(ap);
  }
  return true;
}

ZoSimAnswer ZoSimDevice::wifiGet(int, int command, const std::vector<uint8_t>&) {
  std::lock_guard<std::mutex> g(mutex_);
  const std::vector<uint8_t>& w = record("WifiParam");
  if (command == 0x417A) return ok(w);
  std::vector<uint8_t> basic(108, 0);
  // Channel, enable, mode and encryption take the same first 10 bytes in both forms.
  std::memcpy(basic.data(), w.data(), 10);
  std::string ssid, key;
  ZoSimText(w.data() + 10, 64, &ssid);
  ZoSimText(w.data() + 74, 256, &key);
  // The narrower field cuts the text: of a 40-byte SSID the first 31 bytes remain, then a zero
  // byte.
  ZoSimPutText(basic.data() + 10, 32, ssid);
  ZoSimPutText(basic.data() + 42, 64, key);
  return ok(basic);
}

ZoSimAnswer ZoSimDevice::wifiScan(int, int command, const std::vector<uint8_t>&) {
  const std::vector<ZoSimAp>& aps = options_.aps;
  ZoSimAnswer a;
  // A new answer starts with one empty packet, which would otherwise go out ahead of the scan.
  a.packets.clear();
  if (command == 0x4105) {
    size_t n = std::min(aps.size(), kBasicEntries);
    std::vector<uint8_t> out(4 + 36 * n, 0);
    zoStore32(out.data(), uint32_t(n));
    for (size_t i = 0; i < n; ++i) {
      uint8_t* e = out.data() + 4 + 36 * i;
      ZoSimPutText(e, 32, aps[i].ssid);
      e[32] = uint8_t(aps[i].mode);
      e[33] = uint8_t(aps[i].encryption);
      // A negative level travels as one two's complement byte: -50 becomes 0xCE.
      e[34] = uint8_t(int8_t(aps[i].signal));
    }
    a.packets.push_back(out);
    return a;
  }
  // 0x417C: {u32 count, u32 last, count 68-byte entries}, in packets of --scan-per-packet.
  const ZoSimFault* f = fault(command);
  bool neverLast = f && f->kind == ZoSimFault::Kind::NeverLast;
  size_t per = options_.scanPerPacket > 0 ? size_t(options_.scanPerPacket) : std::max<size_t>(1, aps.size());
  // Keeps a packet within 10240 bytes: at most 150 entries, 8 + 68 * 150 = 10208.
  per = std::min<size_t>(per, (10240 - 8) / 68);
  size_t at = 0;
  // The body runs at least once, so an empty list still sends one packet with count 0 and the last
  // flag. Ten access points at 4 per packet go out as 4, 4 and 2, with the flag on the third.
  do {
    size_t n = std::min(per, aps.size() - at);
    std::vector<uint8_t> out(8 + 68 * n, 0);
    zoStore32(out.data(), uint32_t(n));
    bool last = at + n >= aps.size();
    zoStore32(out.data() + 4, last && !neverLast ? 1 : 0);
    for (size_t i = 0; i < n; ++i) {
      uint8_t* e = out.data() + 8 + 68 * i;
      ZoSimPutText(e, 64, aps[at + i].ssid);
      e[64] = uint8_t(aps[at + i].mode);
      e[65] = uint8_t(aps[at + i].encryption);
      e[66] = uint8_t(int8_t(aps[at + i].signal));
    }
    a.packets.push_back(out);
    at += n;
  } while (at < aps.size());
  return a;
}

ZoSimAnswer ZoSimDevice::wifiSet(int, int command, const std::vector<uint8_t>& p) {
  const bool extended = command == 0x417B;
  const size_t ssidWidth = extended ? 64 : 32, keyAt = extended ? 74 : 42, keyWidth = extended ? 256 : 64;
  int mode = int8_t(p[8]), type = int8_t(p[9]);
  std::string ssid, key;
  if (mode < 0 || mode > 1 || type < 1 || type > 6) return refused();
  if (!ZoSimText(p.data() + 10, ssidWidth, &ssid) || !ZoSimText(p.data() + keyAt, keyWidth, &key))
    return refused();
  // The test flag follows the key: at 108 in the basic form, at 332 in the extended one.
  bool test = command == 0x410C ? zoLoad32(p.data() + 108) == 1 : extended && zoLoad32(p.data() + 332) == 1;
  if (command == 0x410C && !test) return refused();
  // A test compares with the configured access points and stores nothing; options_ is const, so no
  // lock is needed.
  if (test) {
    for (const ZoSimAp& ap : options_.aps)
      if (ap.ssid == ssid && ap.key == key) return ok();
    return refused();
  }
  std::lock_guard<std::mutex> g(mutex_);
  std::vector<uint8_t>& w = record("WifiParam");
  std::memcpy(w.data(), p.data(), 10);
  // Both forms are stored at the extended widths, so wifiGet can serve either from one record.
  ZoSimPutText(w.data() + 10, 64, ssid);
  ZoSimPutText(w.data() + 74, 256, key);
  ZoSimAnswer a = ok();
  a.closeAfter = options_.wifiSetDrop;
  return a;
}
