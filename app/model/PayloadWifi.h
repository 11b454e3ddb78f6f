// Wi-Fi payload records: the current settings (and the test/set requests), one access point of a
// scan, and the old-form scan result. Basic devices use 32-byte names and 64-byte keys; extended
// devices 64-byte names and 256-byte keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WifiParam {
 public:
  static constexpr int kBasicSize = 108;     // 0x4103 reply, 0x4104 set
  static constexpr int kCheckSize = 112;     // 0x410C test
  static constexpr int kExtReplySize = 332;  // 0x417A reply
  static constexpr int kExtSize = 336;       // 0x417B test and set
  // Null unless the size is exactly that of the form (332 extended, 108 basic).
  static std::shared_ptr<WifiParam> initWithData(const uint8_t* data, int size, bool extended);
  // The older set (108 bytes), the older test (112) and the extended test and set (336). Each text
  // is cut to its field less one byte, at a character boundary, and ends in a zero byte.
  std::vector<uint8_t> model() const;
  std::vector<uint8_t> modelCheck() const;
  std::vector<uint8_t> modelTrans() const;

  uint32_t u32Channel = 0, u32Enable = 0, u32Check = 0;
  int8_t Mode = 0, EncType = 0;
  std::string strSSID, strKey;
};

class WifiAp {
 public:
  static constexpr int kEntrySize = 36;
  static constexpr int kEntrySizeNew = 68;
  // From a 36-byte (or 68-byte) entry; null when fewer bytes are there.
  static std::shared_ptr<WifiAp> initWithSWifiAp(const uint8_t* entry, int size);
  static std::shared_ptr<WifiAp> initWithSWifiApNew(const uint8_t* entry, int size);
  static std::shared_ptr<WifiAp> initWithData(const uint8_t* data, int size) {
    return initWithSWifiAp(data, size);
  }
  std::string strEncType() const;
  std::string description() const;

  int8_t Mode = 0, EncType = 0, Signal = 0, Status = 0;
  std::string strSSID;  // never absent: a missing or undecodable name is ""
};

class WifiList {
 public:
  static constexpr uint32_t kMaxEntries = 26;
  // The 0x4105 reply: a u32 count, then 36-byte entries. Only whole entries present are read, at
  // most 26; u32Num is the number read.
  static std::shared_ptr<WifiList> initWithData(const uint8_t* data, int size);
  // The extended 0x417C reply: a u32 count, four more bytes, then 68-byte entries from offset 8.
  // Only whole entries present are read.
  static std::vector<std::shared_ptr<WifiAp>> readExtendedScan(const uint8_t* data, int size);

  uint32_t u32Num = 0;
  std::vector<std::shared_ptr<WifiAp>> wifis;
};
