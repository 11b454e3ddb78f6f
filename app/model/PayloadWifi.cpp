/*
 * Reads camera Wi-Fi replies into records and writes records back as request blocks, each value at
 * a fixed byte offset. Parsing goes through a PayloadReader and building through a PayloadWriter,
 * whose finished bytes are returned. The two list readers limit the entry count in the reply to
 * the entries that really fit, then hand each entry to the access-point reader. Both entry forms
 * share that reader and differ only in the width of the name.
 */
#include "app/model/PayloadWifi.h"

#include <algorithm>

#include "app/model/PayloadBytes.h"

using namespace zo::model;

std::shared_ptr<WifiParam> WifiParam::initWithData(const uint8_t* data, int size, bool extended) {
  // The match is exact, so the 336-byte block of modelTrans cannot be read back as an extended
  // reply of 332 bytes.
  if (!data || size != (extended ? kExtReplySize : kBasicSize)) return nullptr;
  PayloadReader in(data, size);
  auto r = std::make_shared<WifiParam>();
  r->u32Channel = in.u32(0);
  r->u32Enable = in.u32(4);
  r->Mode = in.s8(8);
  r->EncType = in.s8(9);
  r->strSSID = in.text(10, extended ? 64 : 32);
  // The key starts where the name field ends: 10 + 32 = 42 in the basic form, 10 + 64 = 74 in the
  // extended one.
  r->strKey = extended ? in.text(74, 256) : in.text(42, 64);
  return r;
}

// Every text keeps its terminating zero inside its field: a camera reads each up to that zero.
std::vector<uint8_t> WifiParam::model() const {
  PayloadWriter out(kBasicSize);
  out.u32(0, u32Channel);
  out.u32(4, u32Enable);
  out.u8(8, static_cast<uint8_t>(Mode));
  out.u8(9, static_cast<uint8_t>(EncType));
  out.text(10, 32, strSSID, 31);
  out.text(42, 64, strKey, 63);
  return out.take();
}

std::vector<uint8_t> WifiParam::modelCheck() const {
  PayloadWriter out(kCheckSize);
  out.u32(0, u32Channel);
  out.u32(4, u32Enable);
  out.u8(8, static_cast<uint8_t>(Mode));
  out.u8(9, static_cast<uint8_t>(EncType));
  out.text(10, 32, strSSID, 31);
  out.text(42, 64, strKey, 63);
  // The key field ends at 42 + 64 = 106; the check word starts at 108, on a multiple of four.
  out.u32(108, u32Check);
  return out.take();
}

std::vector<uint8_t> WifiParam::modelTrans() const {
  PayloadWriter out(kExtSize);
  out.u32(0, u32Channel);
  out.u32(4, u32Enable);
  out.u8(8, static_cast<uint8_t>(Mode));
  out.u8(9, static_cast<uint8_t>(EncType));
  out.text(10, 64, strSSID, 63);
  out.text(74, 256, strKey, 255);
  out.u32(332, u32Check);
  return out.take();
}

namespace {
std::shared_ptr<WifiAp> readAp(const uint8_t* entry, int size, size_t nameWidth) {
  // An entry is the name followed by four single bytes, hence 32 + 4 = 36 or 64 + 4 = 68.
  if (!wholeReply(entry, size, static_cast<int>(nameWidth + 4))) return nullptr;
  PayloadReader in(entry, size);
  auto r = std::make_shared<WifiAp>();
  r->strSSID = in.text(0, nameWidth);
  r->Mode = in.s8(nameWidth);
  r->EncType = in.s8(nameWidth + 1);
  r->Signal = in.s8(nameWidth + 2);
  r->Status = in.s8(nameWidth + 3);
  return r;
}
}  // namespace

std::shared_ptr<WifiAp> WifiAp::initWithSWifiAp(const uint8_t* entry, int size) {
  return readAp(entry, size, 32);
}

std::shared_ptr<WifiAp> WifiAp::initWithSWifiApNew(const uint8_t* entry, int size) {
  return readAp(entry, size, 64);
}

// Code 1 and other unlisted codes give an empty text, which differs from the "INVALID" of code 0.
std::string WifiAp::strEncType() const {
  switch (EncType) {
    case 0:
      return "INVALID";
    case 2:
      return "WEP";
    case 3:
      return "WPA_TKIP";
    case 4:
      return "WPA_AES";
    case 5:
      return "WPA2_TKIP";
    case 6:
      return "WPA2_AES";
    default:
      return "";
  }
}

std::string WifiAp::description() const {
  return "Mode:" + std::to_string(Mode) + ", Status:" + std::to_string(Status) +
         ", EncType:" + std::to_string(EncType) + ", Signal:" + std::to_string(Signal) +
         ", strSSID:" + strSSID;
}

std::shared_ptr<WifiList> WifiList::initWithData(const uint8_t* data, int size) {
  auto r = std::make_shared<WifiList>();
  PayloadReader in(data, size);
  // The length test comes first because taking 4 from a shorter size would go below zero. A
  // 100-byte reply holds (100 - 4) / 36 = 2 whole entries, and its last 24 bytes are ignored.
  size_t present = in.size() >= 4 ? (in.size() - 4) / WifiAp::kEntrySize : 0;
  size_t n = std::min<size_t>({in.u32(0), present, kMaxEntries});
  for (size_t i = 0; i < n; ++i)
    r->wifis.push_back(WifiAp::initWithSWifiAp(data + 4 + i * WifiAp::kEntrySize, WifiAp::kEntrySize));
  r->u32Num = static_cast<uint32_t>(r->wifis.size());
  return r;
}

std::vector<std::shared_ptr<WifiAp>> WifiList::readExtendedScan(const uint8_t* data, int size) {
  std::vector<std::shared_ptr<WifiAp>> aps;
  PayloadReader in(data, size);
  size_t present = in.size() >= 8 ? (in.size() - 8) / WifiAp::kEntrySizeNew : 0;
  // No fixed maximum applies here, unlike in initWithData; only the bytes present limit the count.
  size_t n = std::min<size_t>(in.u32(0), present);
  for (size_t i = 0; i < n; ++i)
    aps.push_back(WifiAp::initWithSWifiApNew(data + 8 + i * WifiAp::kEntrySizeNew, WifiAp::kEntrySizeNew));
  return aps;
}
