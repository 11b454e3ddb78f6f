/*
 * Describes each binary record as a size and a list of fields with offset, width and kind, and
 * converts between its bytes and JSON by walking that list. The table is built once, on first use,
 * and does not change afterwards, so lookups can hand out pointers into it. Both conversions take
 * an entry of this table, so a layout change here alters reading and writing together. The text
 * helpers keep fields zero-padded and are also called directly by the device's handlers, which use
 * some of the same offsets as plain numbers.
 */
#include "tools/sim/ZoSimRecords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sdk/control/ZoFraming.h"
#include "sdk/tools/Zo_Primitives.h"

namespace {

using K = ZoSimFieldKind;

// Lays out consecutive 32-bit words starting at from: the eight names of MdParam get offsets 0 to
// 28, which fills its 32 bytes. Reordering the names moves the fields.
std::vector<ZoSimField> words(std::initializer_list<const char*> names, size_t from = 0) {
  std::vector<ZoSimField> out;
  for (const char* n : names) {
    out.push_back({n, from, 4, K::U32});
    from += 4;
  }
  return out;
}

// Sizes and offsets are written by hand and nothing checks them against each other; a field must
// end within its record's size, because the converters rely on that alone. The device code finds
// types by size and field name, so renaming a field also affects reset().
std::vector<ZoSimRecordType> makeRecords() {
  std::vector<ZoSimRecordType> r;
  r.push_back({"DeviceInfo",
               376,
               {{"u32Channel", 0, 4, K::U32},
                {"strCableMAC", 4, 32, K::Text},
                {"strWifiMAC", 36, 32, K::Text},
                {"u32NetType", 68, 4, K::U32},
                {"strSoftVer", 72, 64, K::Text},
                {"strHardVer", 136, 32, K::Text},
                {"strDeviceName", 168, 40, K::Text},
                {"sUserNum", 208, 4, K::U32},
                {"strDeviceType", 212, 40, K::Text},
                {"aszStartDate", 252, 40, K::Text},
                {"s32SDStatus", 292, 4, K::S32},
                {"s32SDFreeSpace", 296, 4, K::S32},
                {"s32SDTotalSpace", 300, 4, K::S32},
                {"aszWebVersion", 304, 64, K::Text},
                {"reserved", 368, 8, K::Bytes}}});
  r.push_back({"NetParam",
               336,
               {{"u32Channel", 0, 4, K::U32},
                {"strIPAddr", 4, 64, K::Text},
                {"strNetMask", 68, 64, K::Text},
                {"strGateWay", 132, 64, K::Text},
                {"strFDNSIP", 196, 64, K::Text},
                {"strSDNSIP", 260, 64, K::Text},
                {"u32Port", 324, 4, K::U32},
                {"u32DhcpFlag", 328, 4, K::U32},
                {"u32DnsDynFlag", 332, 4, K::U32}}});
  r.push_back({"TimeNTPInfo",
               76,
               {{"u32Channel", 0, 4, K::U32},
                {"u32Enable", 4, 4, K::U32},
                {"u32Interval", 8, 4, K::U32},
                {"strSvr", 12, 64, K::Text}}});
  r.push_back({"newTimeZone",
               40,
               {{"timeName", 0, 32, K::Text}, {"dst", 32, 4, K::S32}, {"reserved", 36, 4, K::Bytes}}});
  r.push_back({"TimeZone",
               12,
               {{"u32Channel", 0, 4, K::U32}, {"s32TimeZone", 4, 4, K::S32}, {"u32DstMode", 8, 4, K::U32}}});
  r.push_back(
      {"TimeParam", 24, words({"u32Year", "u32Month", "u32Day", "u32Hour", "u32Minute", "u32Second"})});
  r.push_back({"FishDevInfo",
               24,
               {{"fish", 0, 4, K::U32},
                {"mold", 4, 4, K::U32},
                {"type", 8, 4, K::U32},
                {"xcircle", 12, 4, K::Bytes},
                {"ycircle", 16, 4, K::Bytes},
                {"rcircle", 20, 4, K::Bytes}}});
  // The current Wi-Fi settings, kept in the extended form (the basic forms are cut from it).
  r.push_back({"WifiParam",
               332,
               {{"u32Channel", 0, 4, K::U32},
                {"u32Enable", 4, 4, K::U32},
                {"Mode", 8, 1, K::S8},
                {"EncType", 9, 1, K::S8},
                {"strSSID", 10, 64, K::Text},
                {"strKey", 74, 256, K::Text}}});
  r.push_back(
      {"MdParam", 32,
       words({"u32Channel", "u32Area", "u32Enable", "u32X", "u32Y", "u32Width", "u32Height", "u32Sensi"})});
  r.push_back({"AudioAlarmParam", 16, words({"u32Channel", "u32Enable", "u32Sensi", "u32conti"})});
  r.push_back({"ExternalAlarmParam", 12, words({"u32Channel", "u32Enable", "u32Mode"})});
  r.push_back({"AlarmLinkageParam", 40,
               words({"u32Channel", "u32EmailSnap", "u32SDSnap", "u32SDRec", "u32FtpRec", "u32FtpSnap",
                      "u32Relay", "u32RelayTime", "u32PTZ", "u32Svr"})});
  r.push_back({"alarmSoundModel",
               8,
               {{"enable", 0, 1, K::U8},
                {"SoundType", 1, 1, K::S8},
                {"TimeLast", 2, 1, K::S8},
                {"Reserve", 3, 5, K::Bytes}}});
  r.push_back({"RecAutoParam", 16, words({"u32Channel", "u32Enable", "u32FileLen", "u32Stream"})});
  std::vector<ZoSimField> days = {{"u32QtType", 0, 4, K::U32}};
  static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
  // Saturday starts at 4 + 49 * 6 = 298 and ends before 347, so the last of the 348 bytes belongs
  // to no field and does not appear in the JSON.
  for (size_t d = 0; d < 7; ++d) days.push_back({kDays[d], 4 + 49 * d, 49, K::Text});
  r.push_back({"QuantumTime", 348, days});
  return r;
}

std::string hex(const uint8_t* p, size_t n) {
  std::string s;
  // Two digits and the zero byte that snprintf adds.
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// The string must have exactly two characters per byte. Bytes decoded before a failure have
// already been written to out.
bool unhex(const std::string& s, uint8_t* out, size_t n) {
  if (s.size() != 2 * n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned v = 0;
    if (std::sscanf(s.c_str() + 2 * i, "%2x", &v) != 1) return false;
    out[i] = uint8_t(v);
  }
  return true;
}

}  // namespace

// A function-local static is initialised once even when several threads call at the same time, and
// it lives until the process ends.
const std::vector<ZoSimRecordType>& ZoSimRecord_All() {
  static const std::vector<ZoSimRecordType> records = makeRecords();
  return records;
}

// The name must match exactly; an unknown one gives nullptr, which the caller has to check. The
// pointer stays valid because the table is never changed.
const ZoSimRecordType* ZoSimRecord_Find(const std::string& name) {
  for (const ZoSimRecordType& t : ZoSimRecord_All())
    if (name == t.name) return &t;
  return nullptr;
}

// Needs a zero byte within width, so a 64-byte field holds at most 63 bytes of text. An empty text
// succeeds; on false, out is left as it was.
bool ZoSimText(const uint8_t* field, size_t width, std::string* out) {
  const void* end = std::memchr(field, 0, width);
  if (!end) return false;
  out->assign(reinterpret_cast<const char*>(field), size_t(static_cast<const uint8_t*>(end) - field));
  return true;
}

void ZoSimPutText(uint8_t* field, size_t width, const std::string& text) {
  // Clearing the whole field first removes what is left of a longer earlier text and supplies the
  // closing zero byte.
  std::memset(field, 0, width);
  // A longer text is cut to width - 1 bytes without notice. The width must be at least 1, since
  // the subtraction is unsigned and would wrap at 0.
  std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

nlohmann::json ZoSimRecord_ToJson(const ZoSimRecordType& type, const std::vector<uint8_t>& bytes) {
  nlohmann::json o = nlohmann::json::object();
  // A buffer shorter than the record gives an empty object, so the field reads below stay inside
  // the bytes.
  if (bytes.size() < type.size) return o;
  for (const ZoSimField& f : type.fields) {
    const uint8_t* p = bytes.data() + f.offset;
    switch (f.kind) {
      case K::U32:
        o[f.name] = zoLoad32(p);
        break;
      case K::S32:
        o[f.name] = int32_t(zoLoad32(p));
        break;
      case K::U8:
        o[f.name] = int(p[0]);
        break;
      case K::S8:
        o[f.name] = int(int8_t(p[0]));
        break;
      case K::Text: {
        const void* end = std::memchr(p, 0, f.width);
        // A text that fills its field has no zero byte; the full width is then taken, and the read
        // does not run into the next field.
        size_t n = end ? size_t(static_cast<const uint8_t*>(end) - p) : f.width;
        o[f.name] = std::string(reinterpret_cast<const char*>(p), n);
        break;
      }
      case K::Bytes:
        o[f.name] = hex(p, f.width);
        break;
    }
  }
  return o;
}

// Updates only the fields present in the object; the others keep their bytes. A bad value stops
// the work with earlier fields already changed, so a caller that needs all or nothing must pass a
// copy.
bool ZoSimRecord_FromJson(const ZoSimRecordType& type, const nlohmann::json& object,
                          std::vector<uint8_t>* bytes) {
  if (!object.is_object()) return false;
  // Bytes added to a short buffer are zero, existing ones are kept, and a longer buffer is cut to
  // the record size.
  bytes->resize(type.size, 0);
  for (const ZoSimField& f : type.fields) {
    auto it = object.find(f.name);
    if (it == object.end()) continue;
    uint8_t* p = bytes->data() + f.offset;
    switch (f.kind) {
      case K::U32:
      case K::S32:
        if (!it->is_number_integer()) return false;
        // Going through 64 bits lets signed and unsigned values share this branch: -11 is stored
        // as 0xFFFFFFF5 and 4294967295 as 0xFFFFFFFF.
        zoStore32(p, uint32_t(it->get<int64_t>()));
        break;
      case K::U8:
      case K::S8:
        if (!it->is_number_integer()) return false;
        // Keeps the low 8 bits, so -50 is stored as 206, which an S8 field reads back as -50.
        p[0] = uint8_t(it->get<int>());
        break;
      case K::Text: {
        if (!it->is_string()) return false;
        std::string s = it->get<std::string>();
        // A text that would not fit with its zero byte is refused here, before ZoSimPutText could
        // cut it: a field 32 wide takes up to 31 bytes.
        if (s.size() >= f.width) return false;
        ZoSimPutText(p, f.width, s);
        break;
      }
      case K::Bytes:
        if (!it->is_string() || !unhex(it->get<std::string>(), p, f.width)) return false;
        break;
    }
  }
  return true;
}
