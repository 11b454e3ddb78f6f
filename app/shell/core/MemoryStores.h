// In-memory stores behind the shell's narrow store interfaces: for tests, and for a run without the
// application database. Nothing is written to disk.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Ports.h"
#include "app/shell/core/OneKeyAdd.h"
#include "app/shell/core/UserGate.h"

namespace zo::shell {

// Keeps users in insertion order behind one mutex. The unreadable switch affects readUsers()
// alone; the other methods go on working from the rows.
class MemoryUserStore : public UserStore {
 public:
  // The stand-in for a database that cannot be used: its users cannot be read.
  bool unreadable = false;
  // Takes no lock itself, because allUsers() locks the same non-recursive mutex. The list is
  // filled even when the result is false.
  bool readUsers(std::vector<AppUser>* out) override {
    *out = allUsers();
    return !unreadable;
  }
  std::vector<AppUser> allUsers() override {
    std::lock_guard lock(mutex_);
    std::vector<AppUser> out;
    for (const Row& row : rows_) out.push_back(row.user);
    return out;
  }
  // The first row with the name decides, and an unknown name gives false.
  bool verifyPassword(const std::string& userName, const std::string& password) override {
    std::lock_guard lock(mutex_);
    for (const Row& row : rows_)
      if (row.user.userName == userName) return row.password == password;
    return false;
  }
  // Names are not checked for duplicates: a second row with the same name is stored, but
  // verifyPassword() never reaches it.
  bool insertUser(const AppUser& user, const std::string& password) override {
    std::lock_guard lock(mutex_);
    ++inserts;
    rows_.push_back(Row{user, password});
    return true;
  }
  int inserts = 0;

 private:
  struct Row {
    AppUser user;
    std::string password;
  };
  std::mutex mutex_;
  std::vector<Row> rows_;
};

// Two independent lists, open to direct access; the mutex covers only access through the methods.
// Inserting does not look for an existing UID, so callers ask first, as OneKeyAdd does.
class MemoryDeviceStore : public DeviceStore {
 public:
  bool existsInDevices(const std::string& uid) override { return has(devices, uid); }
  bool insertDevice(const ShellDevice& device) override {
    std::lock_guard lock(mutex_);
    devices.push_back(device);
    return true;
  }
  bool existsInNeedConnect(const std::string& uid) override { return has(needConnect, uid); }
  bool insertNeedConnect(const ShellDevice& device) override {
    std::lock_guard lock(mutex_);
    needConnect.push_back(device);
    return true;
  }
  std::vector<ShellDevice> devices;
  std::vector<ShellDevice> needConnect;

 private:
  // Locks here on behalf of both exists methods, which therefore must not hold the mutex when they
  // call it.
  bool has(const std::vector<ShellDevice>& list, const std::string& uid) {
    std::lock_guard lock(mutex_);
    for (const ShellDevice& d : list)
      if (d.dev_uid == uid) return true;
    return false;
  }
  std::mutex mutex_;
};

// Scans a plain vector in insertion order and returns copies, so results stay valid after the lock
// is released.
class MemoryRecordingsIndex : public zo::app::RecordingsIndex {
 public:
  using Row = zo::app::RecordingRow;
  // Equal rows are kept side by side, so keysOf() can list the same pair twice.
  bool insert(const Row& row) override {
    std::lock_guard lock(mutex_);
    rows_.push_back(row);
    return true;
  }
  // Compares whole rows, unlike find(), which needs only the UID and start.
  bool contains(const Row& row) override {
    std::lock_guard lock(mutex_);
    for (const Row& r : rows_)
      if (r == row) return true;
    return false;
  }
  // Ignores the downloaded flag: if a recording has a row for each state, the one inserted first
  // is returned.
  std::optional<Row> find(const std::string& uid, const std::string& dayAndStart) override {
    std::lock_guard lock(mutex_);
    for (const Row& r : rows_)
      if (r.uid == uid && r.dayAndStart == dayAndStart) return r;
    return std::nullopt;
  }
  std::vector<Row> rowsOf(const std::string& uid, const std::string& day, bool downloaded) override {
    std::lock_guard lock(mutex_);
    std::vector<Row> out;
    for (const Row& r : rows_)
      if (r.uid == uid && r.day == day && r.downloaded == downloaded) out.push_back(r);
    return out;
  }
  std::vector<std::pair<std::string, std::string>> keysOf(bool downloaded) override {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, std::string>> out;
    for (const Row& r : rows_)
      if (r.downloaded == downloaded) out.emplace_back(r.uid, r.dayAndStart);
    return out;
  }
  // Drops every matching row but leaves the same recording's row with the other downloaded state.
  // The result is true even when nothing matched.
  bool remove(const std::string& uid, const std::string& dayAndStart, bool downloaded) override {
    std::lock_guard lock(mutex_);
    std::erase_if(rows_, [&](const Row& r) {
      return r.uid == uid && r.dayAndStart == dayAndStart && r.downloaded == downloaded;
    });
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<Row> rows_;
};

}  // namespace zo::shell
