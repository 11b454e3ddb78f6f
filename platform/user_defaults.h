// The user-defaults store: string-keyed values persisted to one file in the config folder. Keys are
// used exactly as the application and SDK name them. Writes go to a temporary file that replaces
// the old one, so a crash mid-write never loses the previous contents; an unreadable file is set
// aside (renamed with a ".corrupt-<time>" suffix) and reported in the log, never silently replaced.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zo {

struct DefaultsValue;
using DefaultsArray = std::vector<DefaultsValue>;
using DefaultsDictionary = std::map<std::string, DefaultsValue>;
using DefaultsData = std::vector<uint8_t>;

struct DefaultsValue {
  using Variant = std::variant<std::string, int64_t, bool, double, DefaultsData,
                               std::shared_ptr<DefaultsArray>, std::shared_ptr<DefaultsDictionary>>;
  Variant value;

  DefaultsValue() : value(std::string()) {}
  DefaultsValue(std::string s) : value(std::move(s)) {}
  DefaultsValue(const char* s) : value(std::string(s)) {}
  DefaultsValue(int64_t i) : value(i) {}
  DefaultsValue(int i) : value(int64_t(i)) {}
  DefaultsValue(bool b) : value(b) {}
  DefaultsValue(double d) : value(d) {}
  DefaultsValue(DefaultsData d) : value(std::move(d)) {}
  DefaultsValue(DefaultsArray a) : value(std::make_shared<DefaultsArray>(std::move(a))) {}
  DefaultsValue(DefaultsDictionary d) : value(std::make_shared<DefaultsDictionary>(std::move(d))) {}

  const std::string* asString() const { return std::get_if<std::string>(&value); }
  std::optional<int64_t> asInteger() const;  // integers, bools and whole doubles
  std::optional<bool> asBool() const;        // bools and integers (non-zero)
  const DefaultsData* asData() const { return std::get_if<DefaultsData>(&value); }
  const DefaultsArray* asArray() const;
  const DefaultsDictionary* asDictionary() const;
  bool operator==(const DefaultsValue& other) const;
};

class UserDefaults {
 public:
  // The shared store, backed by "<config folder>/defaults.json"; loaded on first use.
  static UserDefaults& standard();

  // A store backed by `path` (tests). Loads it at once.
  explicit UserDefaults(std::string path);

  std::optional<DefaultsValue> object(const std::string& key) const;
  std::string string(const std::string& key) const;  // "" when missing or not text
  int64_t integer(const std::string& key) const;     // 0 when missing
  bool boolean(const std::string& key) const;        // false when missing
  DefaultsData data(const std::string& key) const;   // empty when missing

  // Each set or remove is written through to the file at once; false when the file could not be
  // written (a full disk, a read-only folder). The value then still holds for this run.
  bool set(const std::string& key, DefaultsValue value);
  bool remove(const std::string& key);
  // Sets every pair in one write of the file, or none: when the file cannot be written the values
  // this run sees are put back as they were, so they stay what the file holds. False then.
  bool setTogether(const std::vector<std::pair<std::string, DefaultsValue>>& values);
  bool contains(const std::string& key) const;

  // Re-reads the file (e.g. after another process changed it).
  void reload();
  const std::string& path() const { return path_; }
  // Where the last load moved a file it could not read ("" when it read the file, found none, or
  // could not move it): the operator is told, since every setting starts again from its default.
  std::string setAsidePath() const;

 private:
  void load();
  bool save() const;  // caller holds mutex_

  std::string path_;
  mutable std::mutex mutex_;  // guards values_ and the file
  std::map<std::string, DefaultsValue> values_;
  std::string setAside_;
};

}  // namespace zo
