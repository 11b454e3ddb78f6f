/*
 * Plays the camera's side of the command protocol: a request's id is looked up in a static table,
 * its payload size is checked, and the matching handler builds the answer. Settings live as raw
 * byte records keyed by name, next to plain fields such as the user, the position and the presets.
 * That state is turned into JSON for inspection and saving, and loadState reads the same form
 * back. Methods ending in Locked expect mutex_ to be held already, while the public accessors take
 * it themselves.
 */
#include "tools/sim/ZoSimDevice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sdk/control/ZoCommandFunction.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/tools/Zo_Primitives.h"
#include "tools/sim/ZoSimRecords.h"

namespace {

// As an entry's size, this lets a payload of any length through to the handler.
constexpr size_t kAny = SIZE_MAX;

// Ids the client sends that the device acknowledges without a record: device status, listen on
// and off, and the 0x4174 request.
constexpr int kAcknowledged[] = {0x7114, 0x3103, 0x3104, 0x4174};

// The steady clock keeps elapsed times right when the system time is changed.
int64_t steadyMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
      .count();
}

}  // namespace

// Reads texts such as "0x7110:delay=500" or "0x7110:drop". The outputs may have been written even
// when the result is false: "0x7110:size=20000" stores the value before the 10240 limit rejects
// it. Use them only after true.
bool ZoSimParseFault(const std::string& text, int* id, ZoSimFault* out) {
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  char* end = nullptr;
  // Base 0 takes decimal and 0x forms alike.
  long v = std::strtol(text.c_str(), &end, 0);
  // The number must end exactly at the colon, so "12x:drop" is rejected, and the id must fit in 16
  // bits.
  if (end != text.c_str() + colon || v < 0 || v > 0xFFFF) return false;
  *id = int(v);
  std::string what = text.substr(colon + 1);
  // Matches one "prefix=number" form and writes to out only on success, so a failed try leaves it
  // as it was for the next one. A bare prefix, trailing characters or a value beyond one million
  // either way fail.
  auto number = [&](const char* prefix, ZoSimFault::Kind kind, bool allowNegative) {
    size_t n = std::strlen(prefix);
    if (what.compare(0, n, prefix) != 0 || what.size() == n) return false;
    char* e = nullptr;
    long x = std::strtol(what.c_str() + n, &e, 10);
    if (*e != 0 || (!allowNegative && x < 0) || x > 1000000 || x < -1000000) return false;
    out->kind = kind;
    out->value = int(x);
    return true;
  };
  if (what == "refuse")
    out->kind = ZoSimFault::Kind::Refuse;
  else if (what == "silent")
    out->kind = ZoSimFault::Kind::Silent;
  else if (what == "drop")
    out->kind = ZoSimFault::Kind::Drop;
  else if (what == "never-last")
    out->kind = ZoSimFault::Kind::NeverLast;
  else if (number("size=", ZoSimFault::Kind::Size, false) && out->value <= 10240)
    return true;
  else if (number("delay=", ZoSimFault::Kind::Delay, false))
    return true;
  else if (number("status=", ZoSimFault::Kind::Status, true))
    return true;
  else
    return false;
  return true;
}

ZoSimDevice::ZoSimDevice(ZoSimDeviceOptions options) : options_(std::move(options)) {
  // The lock is held because reset is called with mutex_ taken here too.
  std::lock_guard<std::mutex> g(mutex_);
  reset();
}

// Creates the record on first use and brings it to its type's size, filling with zeros or cutting
// the tail. A name without a known type keeps the length it has. The reference points into
// records_, so use it under the same lock.
std::vector<uint8_t>& ZoSimDevice::record(const std::string& name) {
  std::vector<uint8_t>& r = records_[name];
  if (const ZoSimRecordType* t = ZoSimRecord_Find(name)) r.resize(t->size, 0);
  return r;
}

ZoSimAnswer ZoSimDevice::refused() {
  ZoSimAnswer a;
  a.status = -1;
  return a;
}

ZoSimAnswer ZoSimDevice::ok(std::vector<uint8_t> payload) {
  ZoSimAnswer a;
  // The answer holds one packet, even when the payload is empty.
  a.packets = {std::move(payload)};
  return a;
}

// Maps each command id to its handler and the exact payload size it needs. The list is built on
// first use and shared by all devices, and C++ makes that first build thread-safe. Several ids can
// share a handler, which receives the id to tell them apart. A handler can rely on the listed size
// only when called through handle.
const std::vector<ZoSimDevice::Entry>& ZoSimDevice::table() {
  static const std::vector<Entry> t = [] {
    std::vector<Entry> e = {
        // system, time, restart
        {0x4179, &ZoSimDevice::getRecord, kAny},
        {0x4117, &ZoSimDevice::getRecord, kAny},
        {0x7111, &ZoSimDevice::getRecord, kAny},
        {0x4101, &ZoSimDevice::getRecord, kAny},
        {0x7107, &ZoSimDevice::getTime, kAny},
        {0x7108, &ZoSimDevice::setTime, 24},
        {0x7109, &ZoSimDevice::getRecord, kAny},
        {0x7110, &ZoSimDevice::setRecord, 76},
        {0x4164, &ZoSimDevice::getRecord, kAny},
        {0x4165, &ZoSimDevice::setRecord, 40},
        {0x7117, &ZoSimDevice::getRecord, kAny},
        {0x7116, &ZoSimDevice::setRecord, 12},
        {0x9101, &ZoSimDevice::reboot, kAny},
        {0x9102, &ZoSimDevice::reboot, kAny},
        // account
        {0x4166, &ZoSimDevice::changePassword, 688},
        {0x7106, &ZoSimDevice::changePassword, 264},
        // Wi-Fi
        {0x417A, &ZoSimDevice::wifiGet, kAny},
        {0x4103, &ZoSimDevice::wifiGet, kAny},
        {0x417C, &ZoSimDevice::wifiScan, kAny},
        {0x4105, &ZoSimDevice::wifiScan, kAny},
        {0x417B, &ZoSimDevice::wifiSet, 336},
        {0x410C, &ZoSimDevice::wifiSet, 112},
        {0x4104, &ZoSimDevice::wifiSet, 108},
        // alarms
        {0x5101, &ZoSimDevice::motionGet, 32},
        {0x5102, &ZoSimDevice::motionSet, 32},
        {0x4182, &ZoSimDevice::motionSet, 32},
        {0x5105, &ZoSimDevice::getRecord, kAny},
        {0x5106, &ZoSimDevice::setRecord, 16},
        {0x5103, &ZoSimDevice::getRecord, kAny},
        {0x5104, &ZoSimDevice::setRecord, 12},
        {0x5107, &ZoSimDevice::getRecord, kAny},
        {0x5108, &ZoSimDevice::setRecord, 40},
        {0x4185, &ZoSimDevice::getRecord, kAny},
        {0x4186, &ZoSimDevice::setRecord, 8},
        // SD card, recording, schedule
        {0x4187, &ZoSimDevice::sdState, kAny},
        {0x7112, &ZoSimDevice::sdState, kAny},
        {0x7113, &ZoSimDevice::sdFormat, kAny},
        {0x6105, &ZoSimDevice::getRecord, kAny},
        {0x6106, &ZoSimDevice::setRecord, 16},
        {0x6107, &ZoSimDevice::getRecord, kAny},
        {0x6108, &ZoSimDevice::setRecord, 348},
        // PTZ
        {0x8101, &ZoSimDevice::ptzMove, 16},
        {0x8103, &ZoSimDevice::ptzPreset, 12},
    };
    // These ids join the same table, so answers reports them as known and handle acknowledges them
    // with whatever payload they bring.
    for (int id : kAcknowledged) e.push_back({id, &ZoSimDevice::empty, kAny});
    return e;
  }();
  return t;
}

const ZoSimDevice::Entry* ZoSimDevice::entry(int command) const {
  for (const Entry& e : table())
    if (e.id == command) return &e;
  return nullptr;
}

bool ZoSimDevice::answers(int command) const { return entry(command) != nullptr; }

// The pointer leads into options_.faults and is null when the command has no fault set.
const ZoSimFault* ZoSimDevice::fault(int command) const {
  auto it = options_.faults.find(command);
  return it == options_.faults.end() ? nullptr : &it->second;
}

ZoSimAnswer ZoSimDevice::empty(int, int, const std::vector<uint8_t>&) { return ok(); }

ZoSimAnswer ZoSimDevice::handle(int connection, int command, const std::vector<uint8_t>& payload) {
  // A 0x7110 request must carry exactly 76 bytes; with 75 it is refused before setRecord runs. No
  // lock is taken here.
  const Entry* e = entry(command);
  // An id no client sends, or a request of the wrong size, is refused.
  if (!e || (e->size != kAny && payload.size() != e->size)) return refused();
  return (this->*(e->handler))(connection, command, payload);
}

// Only sets bits and never clears them, so what the caller already put in the bitmap stays.
// Profiles other than the three named add nothing.
void ZoSimDevice::offerCapabilities(std::vector<uint8_t>& bitmap) const {
  std::vector<int> ids;
  const std::string& p = options_.profile;
  if (p == "new" || p == "fish")
    ids = {0x4117, 0x4164, 0x4166, 0x417A, 0x417B, 0x417C, 0x417D, 0x4182, 0x4185, 0x4187};
  else if (p == "mixed")
    ids = {0x4166, 0x417A, 0x417B, 0x417C};
  for (int id : ids) {
    int index = ZoCommandId_Index(id);
    // Index 19 is bit 3 of byte 2. An id without an index, or one past the end of the caller's
    // bitmap, is skipped.
    if (index >= 0 && size_t(index / 8) < bitmap.size())
      bitmap[size_t(index / 8)] |= uint8_t(1u << (index % 8));
  }
}

std::string ZoSimDevice::user() const {
  std::lock_guard<std::mutex> g(mutex_);
  return user_;
}

std::string ZoSimDevice::password() const {
  std::lock_guard<std::mutex> g(mutex_);
  return password_;
}

bool ZoSimDevice::up() const {
  std::lock_guard<std::mutex> g(mutex_);
  // Down for good wins over the timed outage, which ends by itself once the clock passes
  // downUntil_.
  return !downForever_ && std::chrono::steady_clock::now() >= downUntil_;
}

int ZoSimDevice::generation() const {
  std::lock_guard<std::mutex> g(mutex_);
  return generation_;
}

int ZoSimDevice::alarms() const {
  std::lock_guard<std::mutex> g(mutex_);
  // Timed alarms are worked out from the age of started_, with no timer running: at a period of 10
  // seconds, 35 seconds give 35000 / 10000 = 3. Alarms from raiseAlarm come on top, and a period
  // of 0 or less leaves only those.
  int timed =
      options_.alarmEverySeconds > 0 ? int(steadyMs(started_) / (1000LL * options_.alarmEverySeconds)) : 0;
  return timed + extraAlarms_;
}

void ZoSimDevice::raiseAlarm() {
  std::lock_guard<std::mutex> g(mutex_);
  ++extraAlarms_;
}

bool ZoSimDevice::sdFormatted() const {
  std::lock_guard<std::mutex> g(mutex_);
  return sdFormatted_;
}

std::map<int, int> ZoSimDevice::counts() const {
  std::lock_guard<std::mutex> g(mutex_);
  return counts_;
}

// Counts the request and saves the state even when no log is set. A masked payload is logged by
// its length alone, which keeps its bytes out of the log.
void ZoSimDevice::logRequest(int connection, int command, const char* status, const uint8_t* payload,
                             size_t size, bool masked) {
  std::lock_guard<std::mutex> g(mutex_);
  ++counts_[command];
  if (options_.log) {
    std::string hex = masked ? "(masked " + std::to_string(size) + " bytes)" : zoHexString(payload, size);
    std::fprintf(options_.log, "%lld conn %d cmd 0x%04X status %s payload %s\n",
                 (long long)steadyMs(started_), connection, command, status, hex.c_str());
    // Flushed after each line so that the log can be followed while running and survives a crash.
    std::fflush(options_.log);
  }
  saveLocked();
}

nlohmann::json ZoSimDevice::stateJson() const {
  std::lock_guard<std::mutex> g(mutex_);
  // The lock is taken here and not in stateLocked, because saveLocked also calls that one with the
  // mutex already held.
  return stateLocked();
}

nlohmann::json ZoSimDevice::stateLocked() const {
  moveLocked();
  nlohmann::json s;
  for (const auto& [name, bytes] : records_) {
    const ZoSimRecordType* t = ZoSimRecord_Find(name);
    // A record without a known type has no field layout to print, so it is left out.
    if (!t) continue;
    nlohmann::json o = ZoSimRecord_ToJson(*t, bytes);
    // The seven day fields are folded into one "days" array, Sunday first. loadState unfolds it in
    // the same order, so the two lists must stay alike.
    if (name == "QuantumTime") {
      nlohmann::json days = nlohmann::json::array();
      for (const char* d : {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}) {
        days.push_back(o[d]);
        o.erase(d);
      }
      o["days"] = days;
    }
    s[name] = o;
  }
  nlohmann::json areas = nlohmann::json::array();
  // An area's place in the array is its index in areas_, which is how loadState puts it back.
  for (const auto& a : areas_) areas.push_back(ZoSimRecord_ToJson(*ZoSimRecord_Find("MdParam"), a));
  s["MdParam"] = areas;
  s["user"] = user_;
  s["password"] = password_;
  s["clockOffsetSeconds"] = clockOffset_;
  s["pan"] = pan_;
  s["tilt"] = tilt_;
  nlohmann::json presets = nlohmann::json::object();
  // JSON object keys are strings, so slot 3 becomes "3", and its position becomes an array of two
  // numbers.
  for (const auto& [slot, pos] : presets_) presets[std::to_string(slot)] = {pos.first, pos.second};
  s["presets"] = presets;
  nlohmann::json counts = nlohmann::json::object();
  char key[16];
  for (const auto& [id, n] : counts_) {
    std::snprintf(key, sizeof key, "0x%04X", id);
    counts[key] = n;
  }
  s["counts"] = counts;
  s["sdFormatted"] = sdFormatted_;
  return s;
}

// Applies the keys it finds one by one. Absent keys leave their fields alone and unknown keys are
// ignored, so a partial state can be laid over the current one. On false, keys handled before the
// bad one have already taken effect.
bool ZoSimDevice::loadState(const nlohmann::json& s) {
  if (!s.is_object()) return false;
  std::lock_guard<std::mutex> g(mutex_);
  try {
    for (auto it = s.begin(); it != s.end(); ++it) {
      const std::string& key = it.key();
      const nlohmann::json& v = it.value();
      if (key == "MdParam") {
        if (!v.is_array()) return false;
        // Surplus entries are ignored, and a shorter array leaves the remaining areas unchanged.
        for (size_t i = 0; i < v.size() && i < areas_.size(); ++i)
          if (!ZoSimRecord_FromJson(*ZoSimRecord_Find("MdParam"), v[i], &areas_[i])) return false;
      } else if (key == "QuantumTime") {
        // Works on a copy, since "days" has to be replaced by the seven named fields the record
        // type knows.
        nlohmann::json o = v;
        if (o.contains("days")) {
          const nlohmann::json& days = o["days"];
          if (!days.is_array() || days.size() != 7) return false;
          const char* names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
          for (size_t d = 0; d < 7; ++d) {
            // Each day must be a string of exactly 48 characters, otherwise the whole load fails.
            if (!days[d].is_string() || days[d].get<std::string>().size() != 48) return false;
            o[names[d]] = days[d];
          }
          o.erase("days");
        }
        if (!ZoSimRecord_FromJson(*ZoSimRecord_Find(key), o, &record(key))) return false;
      } else if (const ZoSimRecordType* t = ZoSimRecord_Find(key)) {
        // Calling record first makes sure the buffer exists at its full size before the fields are
        // written into it.
        if (!ZoSimRecord_FromJson(*t, v, &record(key))) return false;
      } else if (key == "user") {
        // Here and below, get throws on a value of the wrong type, which the catch turns into
        // false.
        user_ = v.get<std::string>();
      } else if (key == "password") {
        password_ = v.get<std::string>();
      } else if (key == "clockOffsetSeconds") {
        clockOffset_ = v.get<int64_t>();
      } else if (key == "pan") {
        pan_ = v.get<int>();
      } else if (key == "tilt") {
        tilt_ = v.get<int>();
      } else if (key == "presets") {
        // Presets are replaced as a whole, unlike counts, where ids absent from the input keep
        // their numbers.
        presets_.clear();
        for (auto p = v.begin(); p != v.end(); ++p) {
          // A key that doesn't start with a number makes stoi throw, and slots outside 0 to 255
          // fail the load.
          int slot = std::stoi(p.key());
          if (slot < 0 || slot > 255) return false;
          presets_[slot] = {p.value().at(0).get<int>(), p.value().at(1).get<int>()};
        }
      } else if (key == "counts") {
        // Base 0 reads back the hex keys stateLocked writes: "0x7110" becomes 28944.
        for (auto c = v.begin(); c != v.end(); ++c)
          counts_[int(std::stol(c.key(), nullptr, 0))] = c.value().get<int>();
      } else if (key == "sdFormatted") {
        sdFormatted_ = v.get<bool>();
      }
    }
  } catch (const std::exception&) {
    // Wrong types, missing preset coordinates and unreadable numbers all end up here, so bad input
    // gives false instead of an exception.
    return false;
  }
  return true;
}

void ZoSimDevice::save() {
  std::lock_guard<std::mutex> g(mutex_);
  saveLocked();
}

void ZoSimDevice::saveLocked() {
  // An empty path turns saving off, so callers needn't check for it.
  if (options_.statePath.empty()) return;
  // A client may set names (an SSID, a user) that are not UTF-8; they are kept as U+FFFD
  // rather than throwing out of the camera's request thread.
  std::string text = stateLocked().dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  // Written beside the file, then renamed over it: a reader never sees half a state.
  std::string tmp = options_.statePath + ".tmp";
  {
    // The inner block closes the stream before the rename, so buffered text reaches the temporary
    // file first.
    std::ofstream out(tmp, std::ios::trunc);
    out << text << "\n";
    // An open or write failure noticed here returns before the rename and leaves the previous
    // state file in place.
    if (!out) return;
  }
  std::rename(tmp.c_str(), options_.statePath.c_str());
}
