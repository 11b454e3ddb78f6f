/*
 * Keeps settings in a map in memory and writes the whole map to one JSON file when it changes.
 * Reads copy a value out under the mutex and convert it afterwards; changes alter the map and call
 * save() under the same lock, so file writes follow the order of the changes. toJson and fromJson
 * are the two directions of the format and must agree on the $data and $dict tags. load() takes a
 * whole file or none of it.
 */
#include "platform/user_defaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/base64.h"
#include "platform/folders.h"

namespace zo {

// ---- DefaultsValue ----

std::optional<int64_t> DefaultsValue::asInteger() const {
  if (auto* i = std::get_if<int64_t>(&value)) return *i;
  if (auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  if (auto* d = std::get_if<double>(&value)) {
    // The bound 9.2e18 lies just under 2^63 (about 9.223e18), so the cast cannot overflow, which
    // would be undefined. 3.0 gives 3; 3.5, NaN and infinity give nothing.
    if (std::isfinite(*d) && std::trunc(*d) == *d && std::fabs(*d) < 9.2e18) return int64_t(*d);
  }
  return std::nullopt;
}

std::optional<bool> DefaultsValue::asBool() const {
  if (auto* b = std::get_if<bool>(&value)) return *b;
  if (auto* i = std::get_if<int64_t>(&value)) return *i != 0;
  return std::nullopt;
}

const DefaultsArray* DefaultsValue::asArray() const {
  auto* a = std::get_if<std::shared_ptr<DefaultsArray>>(&value);
  return a ? a->get() : nullptr;
}

const DefaultsDictionary* DefaultsValue::asDictionary() const {
  auto* d = std::get_if<std::shared_ptr<DefaultsDictionary>>(&value);
  return d ? d->get() : nullptr;
}

// Types must match first, so integer 1, true and 1.0 all differ. Arrays and dictionaries are
// compared by content, since the variant's own comparison would only compare the shared pointers.
bool DefaultsValue::operator==(const DefaultsValue& other) const {
  if (value.index() != other.value.index()) return false;
  if (auto* a = asArray()) {
    const DefaultsArray* b = other.asArray();
    if (!a || !b) return a == b;
    return *a == *b;
  }
  if (auto* a = asDictionary()) {
    const DefaultsDictionary* b = other.asDictionary();
    if (!a || !b) return a == b;
    return *a == *b;
  }
  return value == other.value;
}

// ---- The file: JSON. Data values are {"$data": "<base64>"}; a dictionary that could be taken for
// a tagged value is written as {"$dict": {...}}. ----

namespace {

using Json = nlohmann::json;

constexpr int kMaxDepth = 64;  // nesting limit when reading: a hostile file cannot exhaust the stack

Json toJson(const DefaultsValue& v) {
  if (auto* s = v.asString()) return *s;
  if (auto* i = std::get_if<int64_t>(&v.value)) return *i;
  if (auto* b = std::get_if<bool>(&v.value)) return *b;
  // JSON has no NaN or infinity: the library would write null, which fromJson rejects, and one
  // such value would make the whole file unreadable.
  if (auto* d = std::get_if<double>(&v.value)) return std::isfinite(*d) ? *d : 0.0;
  if (auto* data = v.asData()) {
    std::string_view bytes(reinterpret_cast<const char*>(data->data()), data->size());
    return Json{{"$data", base64::encode(bytes)}};
  }
  if (auto* a = v.asArray()) {
    Json out = Json::array();
    for (const auto& item : *a) out.push_back(toJson(item));
    return out;
  }
  if (auto* dict = v.asDictionary()) {
    Json out = Json::object();
    for (const auto& [k, item] : *dict) out[k] = toJson(item);
    // Only a single-key dictionary can look like a tagged value, because fromJson tests for
    // exactly one member. {"$data": "x"} is written as {"$dict": {"$data": "x"}}, while {"$data":
    // "x", "a": 1} goes out unchanged.
    bool tagged = dict->size() == 1 && (dict->count("$data") || dict->count("$dict"));
    return tagged ? Json{{"$dict", std::move(out)}} : out;
  }
  return nullptr;
}

bool members(const Json& in, DefaultsDictionary& out, int depth);

// Turns a parsed value back into a stored one: {"$data": "<base64>"} is data, {"$dict": {...}} the
// dictionary inside it taken as written. Anything else unexpected (null) makes the file unreadable.
bool fromJson(const Json& in, DefaultsValue& out, int depth) {
  if (depth > kMaxDepth) return false;
  switch (in.type()) {
    case Json::value_t::string:
      out = DefaultsValue(in.get<std::string>());
      return true;
    case Json::value_t::boolean:
      out = DefaultsValue(in.get<bool>());
      return true;
    case Json::value_t::number_integer:
      out = DefaultsValue(in.get<int64_t>());
      return true;
    // The parser gives non-negative whole numbers this type, so a stored 5 arrives here and must
    // become int64_t again to compare equal to the value saved. 9223372036854775808, one past the
    // limit, becomes a double.
    case Json::value_t::number_unsigned: {
      uint64_t u = in.get<uint64_t>();  // past int64_t it reads as a floating value
      out = u <= uint64_t(INT64_MAX) ? DefaultsValue(int64_t(u)) : DefaultsValue(double(u));
      return true;
    }
    case Json::value_t::number_float:
      out = DefaultsValue(in.get<double>());
      return true;
    case Json::value_t::array: {
      DefaultsArray arr;
      for (const auto& item : in) {
        DefaultsValue v;
        if (!fromJson(item, v, depth + 1)) return false;
        arr.push_back(std::move(v));
      }
      out = DefaultsValue(std::move(arr));
      return true;
    }
    case Json::value_t::object: {
      const Json* d = &in;
      if (in.size() == 1 && in.contains("$data")) {
        const Json& text = in.at("$data");
        if (!text.is_string() || !base64::isWellFormed(text.get_ref<const std::string&>())) return false;
        const std::string& s = text.get_ref<const std::string&>();
        // Each 4 characters decode to at most 3 bytes, so 8 characters reserve 7 with the spare
        // one; the resize then cuts the buffer to the count decoded.
        DefaultsData data(s.size() / 4 * 3 + 1);
        data.resize(base64::decodeGroups(s.c_str(), data.data()));
        out = DefaultsValue(std::move(data));
        return true;
      }
      if (in.size() == 1 && in.contains("$dict")) {
        // The inner object goes to members directly, not through fromJson, so a $data key inside
        // it stays an ordinary key and is not decoded.
        d = &in.at("$dict");
        if (!d->is_object()) return false;
      }
      DefaultsDictionary dict;
      if (!members(*d, dict, depth + 1)) return false;
      out = DefaultsValue(std::move(dict));
      return true;
    }
    default:
      return false;
  }
}

// After a failure out may already hold some members, so the caller must drop it; load() does so by
// parsing into a local map.
bool members(const Json& in, DefaultsDictionary& out, int depth) {
  for (const auto& [k, v] : in.items()) {
    DefaultsValue c;
    if (!fromJson(v, c, depth)) return false;
    out[k] = std::move(c);
  }
  return true;
}

// Strict: any fault makes the whole file unreadable.
bool parseDocument(const std::string& text, DefaultsDictionary& out) {
  bool tooDeep = false;
  auto depthGuard = [&tooDeep](int depth, Json::parse_event_t, Json&) {
    // The library merely leaves out what the callback refuses, so the result could still look
    // complete. The flag records that something was dropped, and the whole text is then rejected.
    if (depth > kMaxDepth) tooDeep = true;
    return !tooDeep;  // keeps nothing more once past the limit
  };
  Json doc = Json::parse(text, depthGuard, /*allow_exceptions=*/false);
  if (tooDeep || doc.is_discarded() || !doc.is_object()) return false;
  return members(doc, out, 0);
}

std::string writeDocument(const DefaultsDictionary& values) {
  Json doc = Json::object();
  for (const auto& [k, v] : values) doc[k] = toJson(v);
  // Text that is not UTF-8 cannot be JSON: such bytes are written as U+FFFD.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// write may take only part of the text, so the loop goes on from the bytes done. An interrupted
// call is repeated; a return of 0 counts as failure, which keeps the loop from spinning.
bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

// ---- UserDefaults ----

UserDefaults& UserDefaults::standard() {
  // Never destroyed: threads may still use it while the process exits.
  static UserDefaults* shared = new UserDefaults(folders::config() + "/defaults.json");
  return *shared;
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {
  std::lock_guard<std::mutex> guard(mutex_);
  load();
}

// Returns a copy, so the typed getters can work after the lock is released. A copied array or
// dictionary still shares its contents with the store through the shared pointer: treat it as
// read-only.
std::optional<DefaultsValue> UserDefaults::object(const std::string& key) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string UserDefaults::string(const std::string& key) const {
  auto v = object(key);
  const std::string* s = v ? v->asString() : nullptr;
  return s ? *s : std::string();
}

// A fractional double is cut toward zero (2.9 gives 2, -2.9 gives -2), and text gives its leading
// number ("12abc" gives 12, "abc" gives 0). Doubles beyond the range, data, arrays and
// dictionaries give 0.
int64_t UserDefaults::integer(const std::string& key) const {
  auto v = object(key);
  if (!v) return 0;
  if (auto i = v->asInteger()) return *i;
  if (auto* d = std::get_if<double>(&v->value)) {
    if (std::isfinite(*d) && std::fabs(*d) < 9.2e18) return int64_t(*d);
  }
  if (auto* s = v->asString()) return std::strtoll(s->c_str(), nullptr, 10);
  return 0;
}

// Text counts as true for the four spellings listed or a leading number other than zero, so "2" is
// true while "0" and "Yes" are false.
bool UserDefaults::boolean(const std::string& key) const {
  auto v = object(key);
  if (!v) return false;
  if (auto b = v->asBool()) return *b;
  if (auto* d = std::get_if<double>(&v->value)) return *d != 0;
  if (auto* s = v->asString()) {
    return *s == "YES" || *s == "yes" || *s == "true" || *s == "TRUE" ||
           std::strtoll(s->c_str(), nullptr, 10) != 0;
  }
  return false;
}

DefaultsData UserDefaults::data(const std::string& key) const {
  auto v = object(key);
  const DefaultsData* d = v ? v->asData() : nullptr;
  return d ? *d : DefaultsData();
}

bool UserDefaults::set(const std::string& key, DefaultsValue value) {
  std::lock_guard<std::mutex> guard(mutex_);
  values_[key] = std::move(value);
  return save();
}

// A key that is not there counts as removed: the result is true and the file is not written.
bool UserDefaults::remove(const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  return !values_.erase(key) || save();
}

bool UserDefaults::setTogether(const std::vector<std::pair<std::string, DefaultsValue>>& values) {
  std::lock_guard<std::mutex> guard(mutex_);
  // This copy is enough to undo everything, because the loop replaces whole values and never edits
  // a shared array or dictionary in place. If a key occurs twice in the list, the later pair wins.
  const std::map<std::string, DefaultsValue> before = values_;
  for (const auto& [key, value] : values) values_[key] = value;
  if (save()) return true;
  values_ = before;
  return false;
}

bool UserDefaults::contains(const std::string& key) const {
  std::lock_guard<std::mutex> guard(mutex_);
  return values_.count(key) != 0;
}

void UserDefaults::reload() {
  std::lock_guard<std::mutex> guard(mutex_);
  load();
}

std::string UserDefaults::setAsidePath() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return setAside_;
}

// The caller holds mutex_. Clearing first means that a load which reads nothing leaves an empty
// store, not old values. An empty file is not valid JSON and is treated as unreadable, unlike a
// file that does not exist.
void UserDefaults::load() {
  values_.clear();
  setAside_.clear();
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;  // no file yet: empty store
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  in.close();
  DefaultsDictionary parsed;
  if (parseDocument(text, parsed)) {
    values_ = std::move(parsed);
    return;
  }
  // Unreadable: set it aside so that the next save does not destroy what may be recoverable.
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".corrupt-%lld", static_cast<long long>(std::time(nullptr)));
  std::string aside = path_ + suffix;
  // rename would replace an existing file without warning, so a second bad file in the same second
  // gets "-1", then "-2" and so on after its suffix.
  for (int n = 1; access(aside.c_str(), F_OK) == 0 && n < 1000; ++n)
    aside = path_ + suffix + "-" + std::to_string(n);
  if (std::rename(path_.c_str(), aside.c_str()) == 0) {
    setAside_ = aside;
    std::fprintf(stderr, "UserDefaults: unreadable file %s set aside as %s; starting empty\n", path_.c_str(),
                 aside.c_str());
  } else {
    std::fprintf(stderr, "UserDefaults: unreadable file %s could not be set aside (%s)\n", path_.c_str(),
                 std::strerror(errno));
  }
}

bool UserDefaults::save() const {
  std::string text = writeDocument(values_);
  std::string dir = directoryOf(path_);
  if (!folders::makePath(dir)) {
    std::fprintf(stderr, "UserDefaults: cannot create %s\n", dir.c_str());
    return false;
  }
  // Write a temporary file next to the real one, flush it to disk, then rename it over the old
  // one: a crash at any point leaves either the old or the new contents, never a mix.
  static std::atomic<unsigned> counter{0};
  // The process id separates processes, and the counter, shared by all stores in this process,
  // separates saves, so two writers do not fill the same temporary file. It stays in the same
  // folder because rename cannot cross file systems.
  std::string tmp = path_ + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "UserDefaults: cannot write %s (%s)\n", tmp.c_str(), std::strerror(errno));
    return false;
  }
  // The data must reach the disk before the rename, or a power loss could leave the real name on
  // an empty file.
  bool ok = writeAll(fd, text) && ::fdatasync(fd) == 0;
  // close stands first so that the descriptor is released even when the write failed; its own
  // error also counts.
  ok = (::close(fd) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), path_.c_str()) != 0) {
    std::fprintf(stderr, "UserDefaults: cannot save %s (%s)\n", path_.c_str(), std::strerror(errno));
    ::unlink(tmp.c_str());
    return false;
  }
  // The folder is not synced: after a power loss the rename may be missing, which leaves the
  // previous contents, never a broken file.
  return true;
}

}  // namespace zo
