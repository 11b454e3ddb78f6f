// In-memory stores behind the shell's narrow store interfaces: for tests, and for a run without the
// application database. Nothing is written to disk.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "app/shell/core/OneKeyAdd.h"
#include "app/shell/core/UserGate.h"

namespace zo::shell {

class MemoryUserStore : public UserStore {
 public:
  std::vector<AppUser> allUsers() override {
    std::lock_guard lock(mutex_);
    std::vector<AppUser> out;
    for (const Row& row : rows_) out.push_back(row.user);
    return out;
  }
  bool verifyPassword(const std::string& userName, const std::string& password) override {
    std::lock_guard lock(mutex_);
    for (const Row& row : rows_)
      if (row.user.userName == userName) return row.password == password;
    return false;
  }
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
  bool has(const std::vector<ShellDevice>& list, const std::string& uid) {
    std::lock_guard lock(mutex_);
    for (const ShellDevice& d : list)
      if (d.dev_uid == uid) return true;
    return false;
  }
  std::mutex mutex_;
};

}  // namespace zo::shell
