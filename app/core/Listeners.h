// The listeners of one announcement on the main thread. Each is removed by the key it was added
// with; one removed during an announcement is not called after.
#pragma once

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace zo::app {

class Listeners {
 public:
  int add(std::function<void()> listener) {
    listeners_.emplace_back(++lastKey_, std::move(listener));
    return lastKey_;
  }
  void remove(int key) {
    std::erase_if(listeners_, [key](const auto& l) { return l.first == key; });
  }
  // Every listener runs, but not one removed by an earlier one.
  void announce() {
    const auto now = listeners_;
    for (const auto& [key, listener] : now)
      if (std::any_of(listeners_.begin(), listeners_.end(),
                      [key = key](const auto& l) { return l.first == key; }))
        listener();
  }

 private:
  int lastKey_ = 0;
  std::vector<std::pair<int, std::function<void()>>> listeners_;
};

}  // namespace zo::app
