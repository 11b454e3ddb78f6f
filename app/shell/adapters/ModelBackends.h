// The shell's backends over the real application database and camera SDK: users and devices in
// "mirvane.sqlite", the SDK's start-up, log switches and LAN search, and the application's cameras.
#pragma once

#include <memory>

#include "app/shell/qt/ShellApp.h"

class DataBase;

namespace zo::shell {

// The stores over one database (the shared one, or a test's).
std::unique_ptr<UserStore> makeUserStore(::DataBase& db);
std::unique_ptr<DeviceStore> makeDeviceStore(::DataBase& db);

// Fills `backends` from the shared database and the SDK. Returns false (and leaves the stand-ins
// to completeWithStandIns()) when the database file cannot be opened.
bool connectModelBackends(ShellBackends& backends);

}  // namespace zo::shell
