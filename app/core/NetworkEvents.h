// The host's network coming up, for the pages, on the main thread. In the client the platform's
// network watcher announces it (app/shell/adapters/ShellServices.cpp) once the host has a usable
// network it did not have at the last look; tests announce it themselves. A listener is removed by
// its key; one removed during the announcement is not called after. Main thread only.
#pragma once

#include <functional>
#include <utility>

#include "app/core/Listeners.h"

namespace zo::app {

class NetworkEvents {
 public:
  int addNetworkUpListener(std::function<void()> listener) { return listeners_.add(std::move(listener)); }
  void removeNetworkUpListener(int key) { listeners_.remove(key); }
  // The host's network changed and is usable now: every listener runs.
  void networkUp() { listeners_.announce(); }

 private:
  Listeners listeners_;
};

}  // namespace zo::app
