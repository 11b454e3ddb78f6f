// zo-cli param: Wi-Fi, pan-tilt-zoom, presets and the video parameters of the live start; and the
// table that gathers every record.
#include <algorithm>

#include "app/model/MyDefCamera.h"
#include "app/model/PayloadWifi.h"
#include "sdk/control/ZoQosParam.h"
#include "tools/zo-cli/commands/param_record.h"

namespace zo::tools::param {

// These two are defined in the sibling table files and declared here rather than in
// param_record.h. A changed signature must be changed here as well, or the link fails.
void addSystemRecords(std::vector<Record>& out);
void addAlarmRecords(std::vector<Record>& out);

namespace {

// The current Wi-Fi settings, read in one of the two forms and sent with `image`.
Record wifi(const char* name, const char* help, bool extended, int setCommand,
            Bytes (WifiParam::*image)() const, int check) {
  using R = WifiParam;
  // One builder serves four records: extended picks the get command, the parse form and the
  // minimum reply size, while image picks the member function that writes the set payload.
  Codec<R> c;
  c.parse = [extended](const Bytes& b) {
    return R::initWithData(b.data(), static_cast<int>(b.size()), extended);
  };
  // Runs after the given fields have been applied, so a check of 0 or more overrides u32Check from
  // the command line: wifi-test with u32Check=0 still sends 1. A negative check leaves the field
  // alone. The change is made on a copy because the record arrives as const.
  c.model = [image, check](const R& r) {
    R copy = r;
    if (check >= 0) copy.u32Check = static_cast<uint32_t>(check);
    return (copy.*image)();
  };
  return describe<R>(
      name, help, extended ? 0x417A : 0x4103, setCommand, extended ? R::kExtReplySize : R::kBasicSize, c,
      {number("u32Channel", &R::u32Channel), number("u32Enable", &R::u32Enable),
       number("u32Check", &R::u32Check), number("Mode", &R::Mode), number("EncType", &R::EncType),
       text("strSSID", &R::strSSID), text("strKey", &R::strKey)});
}

std::string apLine(const WifiAp& ap) {
  return ap.strSSID + " mode=" + std::to_string(ap.Mode) + " enc=" + std::to_string(ap.EncType) +
         " signal=" + std::to_string(ap.Signal) + " status=" + std::to_string(ap.Status);
}

// Built without describe because a scan reply is a list and not one record: each access point
// becomes another value under the same key, "ap". No set command or build is filled in.
Record scan(bool extended) {
  Record rec;
  rec.name = extended ? "wifi-scan" : "wifi-scan-old";
  rec.help = extended ? "Wi-Fi scan, extended form (0x417C, in packets)" : "Wi-Fi scan (0x4105)";
  rec.getCommand = extended ? 0x417C : 0x4105;
  rec.minReplySize = extended ? 8 : 4;
  rec.packets = extended;
  rec.read = [extended](const Bytes& b, Values* out) {
    const int size = static_cast<int>(b.size());
    if (extended) {
      // Adds to *out without clearing it, so calls for successive packets with the same Values
      // would collect all their rows. This form returns true even when no access point was found;
      // the older form below returns false when the list cannot be parsed.
      for (const auto& ap : WifiList::readExtendedScan(b.data(), size)) out->emplace_back("ap", apLine(*ap));
      return true;
    }
    auto list = WifiList::initWithData(b.data(), size);
    if (!list) return false;
    // The count is printed as the reply states it, apart from the number of "ap" rows that follow.
    out->emplace_back("u32Num", std::to_string(list->u32Num));
    for (const auto& ap : list->wifis) out->emplace_back("ap", apLine(*ap));
    return true;
  };
  return rec;
}

// Pan-tilt-zoom move and preset: sent by the camera's own wrappers.
struct PtzMove {
  // With no fields given, direction 0 goes out, which the help text lists as stop.
  int32_t direction = 0, runMode = 1;
};
struct PtzPreset {
  // Because action starts as call, giving number alone is enough to go to a preset.
  int32_t number = 0, action = 23;  // 23 call, 24 set, 25 delete
};

// Gives ZoVideoParam the model() that a codec needs. The 28 bytes are seven words of four bytes,
// matching indexes 0 to 6 in setVideo; another word needs a larger buffer, since encode gets only
// a bare pointer.
struct VideoParam {
  ZoVideoParam p;
  Bytes model() const {
    Bytes out(28);
    p.encode(out.data());
    return out;
  }
};

// The values sit in an array, which the pointer-to-member helper number() cannot address one by
// one, so each field captures its index instead.
Field<VideoParam> word(const char* name, int index) {
  return {name, [index](const VideoParam& v) { return std::to_string(v.p.words[index]); },
          [index](VideoParam& v, const std::string& text) {
            long long n;
            if (!parseNumber(text, 0, 0xFFFFFFFFLL, &n)) return false;
            v.p.words[index] = static_cast<uint32_t>(n);
            return true;
          }};
}

// The codec has no parse, so build starts from a new VideoParam each time. Words not named on the
// command line go out with the defaults of ZoVideoParam, not with the camera's current values.
Record setVideo(const char* name, const char* help, int command) {
  Codec<VideoParam> c;
  c.model = [](const VideoParam& v) { return v.model(); };
  return describe<VideoParam>(name, help, 0, command, 0, c,
                              {word("word0", 0), word("stream", 1), word("word2", 2), word("fps", 3),
                               word("bitRate", 4), word("level", 5), word("keyInterval", 6)});
}

// The order of the calls is the order of the table. Names must stay unique, because findRecord
// returns the first match and a second record of that name could not be reached.
std::vector<Record> makeTable() {
  std::vector<Record> t;
  addSystemRecords(t);
  t.push_back(wifi("wifi", "Wi-Fi settings, extended form (0x417A / 0x417B)", true, 0x417B,
                   &WifiParam::modelTrans, 0));
  t.push_back(wifi("wifi-test", "Wi-Fi test, extended form (0x417B with u32Check 1)", true, 0x417B,
                   &WifiParam::modelTrans, 1));
  // The older forms pass -1, so u32Check goes into the record as it was read or given, and the
  // choice between setting and testing lies in the command and the image function.
  t.push_back(wifi("wifi-old", "Wi-Fi settings (0x4103 / 0x4104)", false, 0x4104, &WifiParam::model, -1));
  t.push_back(wifi("wifi-test-old", "Wi-Fi test (0x410C)", false, 0x410C, &WifiParam::modelCheck, -1));
  t.push_back(scan(true));
  t.push_back(scan(false));
  addAlarmRecords(t);
  {
    Codec<PtzMove> c;
    // With via set, build returns a call on the camera and leaves the payload empty, so
    // codec.model is not needed here.
    c.via = [](MyDefCamera& cam, const PtzMove& m) { cam.moveDirection(m.direction, m.runMode); };
    t.push_back(describe<PtzMove>(
        "ptz", "pan-tilt-zoom move (0x8101; direction 1-4 move, 0 stop, 20 centre)", 0, 0x8101, 0, c,
        {number("direction", &PtzMove::direction), number("runMode", &PtzMove::runMode)}));
  }
  {
    Codec<PtzPreset> c;
    c.via = [](MyDefCamera& cam, const PtzPreset& p) { cam.presetWithNumber(p.number, p.action); };
    t.push_back(
        describe<PtzPreset>("preset", "preset (0x8103; action 23 call, 24 set, 25 delete)", 0, 0x8103, 0, c,
                            {number("number", &PtzPreset::number), number("action", &PtzPreset::action)}));
  }
  t.push_back(setVideo("set-video", "video parameters of the live start (0xF002; stream 1 is the sub stream)",
                       0xF002));
  t.push_back(setVideo("set-video-old", "video parameters, older command (0x3102)", 0x3102));
  return t;
}

}  // namespace

// The table is built on the first call and then kept, const, until the program ends. References to
// it and pointers from findRecord therefore stay valid.
const std::vector<Record>& records() {
  static const std::vector<Record> table = makeTable();
  return table;
}

// The comparison is exact, including case. Returns null for an unknown name, so callers must check
// before using the result.
const Record* findRecord(const std::string& name) {
  const auto& t = records();
  auto it = std::find_if(t.begin(), t.end(), [&](const Record& r) { return r.name == name; });
  return it == t.end() ? nullptr : &*it;
}

}  // namespace zo::tools::param
