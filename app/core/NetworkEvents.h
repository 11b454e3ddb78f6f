// The host's network coming up, for the pages, on the main thread. In the client the platform's
// network watcher announces it (app/shell/adapters/ShellServices.cpp) once the host has a usable
// network it did not have at the last look; tests announce it themselves. A listener is removed by
// its key; one removed during the announcement is not called after. Main thread only.
#pragma once

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace zo::app {

class NetworkEvents {
 public:
  int addNetworkUpListener(std::function<void()> listener) {
    listeners_.emplace_back(++lastListener_, std::move(listener));
    return lastListener_;
  }
  void removeNetworkUpListener(int key) {
    std::erase_if(listeners_, [key](const auto& l) { return l.first == key; });
  }
  // The host's network changed and is usable now: every listener runs.
  void networkUp() {
    const auto now = listeners_;
    for (const auto& [key, listener] : now)
      if (std::any_of(listeners_.begin(), listeners_.end(),
                      [key = key](const auto& l) { return l.first == key; }))
        listener();
  }

 private:
  int lastListener_ = 0;
  std::vector<std::pair<int, std::function<void()>>> listeners_;
};

}  // namespace zo::app
