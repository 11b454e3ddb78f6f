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
#include <sstream>

#include "platform/folders.h"

namespace zo {

// ---- DefaultsValue ----

std::optional<int64_t> DefaultsValue::asInteger() const {
  if (auto* i = std::get_if<int64_t>(&value)) return *i;
  if (auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  if (auto* d = std::get_if<double>(&value)) {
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

constexpr int kMaxDepth = 64;  // nesting limit when reading: a hostile file cannot exhaust the stack

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const DefaultsData& d) {
  std::string out;
  size_t i = 0;
  for (; i + 3 <= d.size(); i += 3) {
    uint32_t v = uint32_t(d[i]) << 16 | uint32_t(d[i + 1]) << 8 | d[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += kB64[v >> s & 63];
  }
  if (d.size() - i == 1) {
    uint32_t v = uint32_t(d[i]) << 16;
    out += kB64[v >> 18 & 63], out += kB64[v >> 12 & 63], out += "==";
  } else if (d.size() - i == 2) {
    uint32_t v = uint32_t(d[i]) << 16 | uint32_t(d[i + 1]) << 8;
    out += kB64[v >> 18 & 63], out += kB64[v >> 12 & 63], out += kB64[v >> 6 & 63], out += '=';
  }
  return out;
}

std::optional<DefaultsData> unbase64(const std::string& s) {
  if (s.size() % 4 != 0) return std::nullopt;
  DefaultsData out;
  auto val = [](char c) -> int {
    const char* p = std::strchr(kB64, c);
    return (p && c) ? int(p - kB64) : -1;
  };
  for (size_t i = 0; i < s.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int j = 0; j < 4; ++j) {
      char c = s[i + j];
      if (c == '=' && j >= 2 && i + 4 == s.size()) {
        v[j] = 0, ++pad;
      } else {
        if (pad) return std::nullopt;
        v[j] = val(c);
        if (v[j] < 0) return std::nullopt;
      }
    }
    uint32_t w = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
    out.push_back(uint8_t(w >> 16));
    if (pad < 2) out.push_back(uint8_t(w >> 8));
    if (pad < 1) out.push_back(uint8_t(w));
  }
  return out;
}

void writeString(std::string& out, const std::string& s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
}

void writeValue(std::string& out, const DefaultsValue& v, int indent);

void writeDictionary(std::string& out, const DefaultsDictionary& d, int indent) {
  if (d.empty()) {
    out += "{}";
    return;
  }
  out += "{\n";
  bool first = true;
  for (const auto& [k, v] : d) {
    if (!first) out += ",\n";
    first = false;
    out.append(size_t(indent + 2), ' ');
    writeString(out, k);
    out += ": ";
    writeValue(out, v, indent + 2);
  }
  out += '\n';
  out.append(size_t(indent), ' ');
  out += '}';
}

void writeValue(std::string& out, const DefaultsValue& v, int indent) {
  if (auto* s = v.asString()) {
    writeString(out, *s);
  } else if (auto* i = std::get_if<int64_t>(&v.value)) {
    out += std::to_string(*i);
  } else if (auto* b = std::get_if<bool>(&v.value)) {
    out += *b ? "true" : "false";
  } else if (auto* d = std::get_if<double>(&v.value)) {
    char buf[40];
    double x = std::isfinite(*d) ? *d : 0.0;
    std::snprintf(buf, sizeof buf, "%.17g", x);
    out += buf;
    if (!std::strpbrk(buf, ".eE")) out += ".0";  // keep it a floating value when read back
  } else if (auto* data = v.asData()) {
    out += "{\"$data\": ";
    writeString(out, base64(*data));
    out += '}';
  } else if (auto* a = v.asArray()) {
    out += '[';
    for (size_t k = 0; k < a->size(); ++k) {
      if (k) out += ", ";
      writeValue(out, (*a)[k], indent);
    }
    out += ']';
  } else if (auto* dict = v.asDictionary()) {
    bool tagged = dict->size() == 1 && (dict->count("$data") || dict->count("$dict"));
    if (tagged) out += "{\"$dict\": ";
    writeDictionary(out, *dict, indent);
    if (tagged) out += '}';
  } else {
    out += "null";
  }
}

// A strict JSON reader; any fault makes the whole file unreadable.
class Reader {
 public:
  explicit Reader(const std::string& text) : s_(text) {}

  bool document(DefaultsDictionary& out) {
    skip();
    DefaultsValue v;
    if (!value(v, 0)) return false;
    skip();
    if (pos_ != s_.size()) return false;
    const DefaultsDictionary* d = v.asDictionary();
    if (!d) return false;
    return members(*d, out);
  }

 private:
  // Turns tagged objects back into values: {"$data": "<base64>"} is data, {"$dict": {...}} the
  // dictionary inside it taken as written.
  static bool convert(const DefaultsValue& in, DefaultsValue& out) {
    if (const DefaultsArray* a = in.asArray()) {
      DefaultsArray arr;
      for (const auto& item : *a) {
        DefaultsValue v;
        if (!convert(item, v)) return false;
        arr.push_back(std::move(v));
      }
      out = DefaultsValue(std::move(arr));
      return true;
    }
    const DefaultsDictionary* d = in.asDictionary();
    if (!d) {
      out = in;
      return true;
    }
    if (d->size() == 1 && d->count("$data")) {
      const std::string* text = d->begin()->second.asString();
      auto data = text ? unbase64(*text) : std::nullopt;
      if (!data) return false;
      out = DefaultsValue(std::move(*data));
      return true;
    }
    if (d->size() == 1 && d->count("$dict")) {
      const DefaultsDictionary* inner = d->begin()->second.asDictionary();
      if (!inner) return false;
      d = inner;
    }
    DefaultsDictionary dict;
    if (!members(*d, dict)) return false;
    out = DefaultsValue(std::move(dict));
    return true;
  }

  static bool members(const DefaultsDictionary& in, DefaultsDictionary& out) {
    for (const auto& [k, v] : in) {
      DefaultsValue c;
      if (!convert(v, c)) return false;
      out[k] = std::move(c);
    }
    return true;
  }

  void skip() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' ||
                                s_[pos_] == '\t'))
      ++pos_;
  }
  bool eat(char c) {
    skip();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool literal(const char* word) {
    size_t n = std::strlen(word);
    if (s_.compare(pos_, n, word) != 0) return false;
    pos_ += n;
    return true;
  }

  bool string(std::string& out) {
    if (!eat('"')) return false;
    while (pos_ < s_.size()) {
      char c = s_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) return false;
      char e = s_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00) {  // surrogate pair
            uint32_t lo;
            if (!literal("\\u") || !hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
          }
          utf8(out, cp);
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  bool hex4(uint32_t& v) {
    if (pos_ + 4 > s_.size()) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[pos_++];
      int d = (c >= '0' && c <= '9')   ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (d < 0) return false;
      v = v << 4 | uint32_t(d);
    }
    return true;
  }

  static void utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | cp >> 6), out += char(0x80 | (cp & 63));
    } else if (cp < 0x10000) {
      out += char(0xE0 | cp >> 12), out += char(0x80 | (cp >> 6 & 63)), out += char(0x80 | (cp & 63));
    } else {
      out += char(0xF0 | cp >> 18), out += char(0x80 | (cp >> 12 & 63));
      out += char(0x80 | (cp >> 6 & 63)), out += char(0x80 | (cp & 63));
    }
  }

  bool number(DefaultsValue& out) {
    size_t start = pos_;
    bool isFloat = false;
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    size_t digits = pos_;
    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    if (pos_ == digits) return false;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      isFloat = true;
      ++pos_;
      size_t frac = pos_;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      if (pos_ == frac) return false;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      isFloat = true;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      size_t exp = pos_;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      if (pos_ == exp) return false;
    }
    std::string text = s_.substr(start, pos_ - start);
    errno = 0;
    if (!isFloat) {
      char* end = nullptr;
      long long v = std::strtoll(text.c_str(), &end, 10);
      if (errno == 0 && end && *end == 0) {
        out = DefaultsValue(int64_t(v));
        return true;
      }
      errno = 0;
    }
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    if (!end || *end != 0) return false;
    out = DefaultsValue(d);
    return true;
  }

  bool value(DefaultsValue& out, int depth) {
    if (depth > kMaxDepth) return false;
    skip();
    if (pos_ >= s_.size()) return false;
    char c = s_[pos_];
    if (c == '"') {
      std::string str;
      if (!string(str)) return false;
      out = DefaultsValue(std::move(str));
      return true;
    }
    if (c == '{') {
      ++pos_;
      DefaultsDictionary dict;
      if (!eat('}')) {
        do {
          std::string key;
          skip();
          if (!string(key) || !eat(':')) return false;
          DefaultsValue v;
          if (!value(v, depth + 1)) return false;
          dict[key] = std::move(v);
        } while (eat(','));
        if (!eat('}')) return false;
      }
      out = DefaultsValue(std::move(dict));
      return true;
    }
    if (c == '[') {
      ++pos_;
      DefaultsArray arr;
      if (!eat(']')) {
        do {
          DefaultsValue v;
          if (!value(v, depth + 1)) return false;
          arr.push_back(std::move(v));
        } while (eat(','));
        if (!eat(']')) return false;
      }
      out = DefaultsValue(std::move(arr));
      return true;
    }
    if (literal("true")) {
      out = DefaultsValue(true);
      return true;
    }
    if (literal("false")) {
      out = DefaultsValue(false);
      return true;
    }
    return number(out);
  }

  const std::string& s_;
  size_t pos_ = 0;
};

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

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

void UserDefaults::set(const std::string& key, DefaultsValue value) {
  std::lock_guard<std::mutex> guard(mutex_);
  values_[key] = std::move(value);
  save();
}

void UserDefaults::remove(const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (values_.erase(key)) save();
}

bool UserDefaults::contains(const std::string& key) const {
  std::lock_guard<std::mutex> guard(mutex_);
  return values_.count(key) != 0;
}

void UserDefaults::reload() {
  std::lock_guard<std::mutex> guard(mutex_);
  load();
}

void UserDefaults::load() {
  values_.clear();
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;  // no file yet: empty store
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  in.close();
  DefaultsDictionary parsed;
  if (Reader(text).document(parsed)) {
    values_ = std::move(parsed);
    return;
  }
  // Unreadable: set it aside so that the next save does not destroy what may be recoverable.
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".corrupt-%lld", static_cast<long long>(std::time(nullptr)));
  std::string aside = path_ + suffix;
  for (int n = 1; access(aside.c_str(), F_OK) == 0 && n < 1000; ++n)
    aside = path_ + suffix + "-" + std::to_string(n);
  if (std::rename(path_.c_str(), aside.c_str()) == 0) {
    std::fprintf(stderr, "UserDefaults: unreadable file %s set aside as %s; starting empty\n",
                 path_.c_str(), aside.c_str());
  } else {
    std::fprintf(stderr, "UserDefaults: unreadable file %s could not be set aside (%s)\n",
                 path_.c_str(), std::strerror(errno));
  }
}

bool UserDefaults::save() const {
  std::string text;
  writeDictionary(text, values_, 0);
  text += '\n';
  std::string dir = directoryOf(path_);
  if (!folders::makePath(dir)) {
    std::fprintf(stderr, "UserDefaults: cannot create %s\n", dir.c_str());
    return false;
  }
  // Write a temporary file next to the real one, flush it to disk, then rename it over the old
  // one: a crash at any point leaves either the old or the new contents, never a mix.
  static std::atomic<unsigned> counter{0};
  std::string tmp = path_ + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "UserDefaults: cannot write %s (%s)\n", tmp.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = writeAll(fd, text) && ::fdatasync(fd) == 0;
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
