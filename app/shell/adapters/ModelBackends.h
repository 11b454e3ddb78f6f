// The shell's backends over the real application database and camera SDK: users and devices in
// "mirvane.sqlite", the SDK's start-up, log switches and LAN search, and the application's cameras.
#pragma once

#include <memory>

#include "app/shell/adapters/ShellServices.h"
#include "app/shell/core/OneKeyAdd.h"
#include "app/shell/core/UserGate.h"

class DataBase;

namespace zo::shell {

// The stores over one database (the shared one, or a test's).
std::unique_ptr<UserStore> makeUserStore(::DataBase& db);
std::unique_ptr<DeviceStore> makeDeviceStore(::DataBase& db);

// Fills the ports of `services` from the database and the SDK.
void connectModelBackends(ShellServices& services, ::DataBase& db);
// The same over the application's own database file. Returns false (and leaves the stand-ins to
// completeWithStandIns()) when that file cannot be opened.
bool connectModelBackends(ShellServices& services);

}  // namespace zo::shell
