// The one-key LAN add: a 5-s LAN search whose every new answer becomes a device in the default root
// region with the factory credentials, marked for automatic connection; then the live view loads
// (and, when it is shown, connects) the new devices, and the device store announces them to an open
// device-management page.
//
// The search reports answers on its own receive threads (one for broadcast, one for multicast
// answers). Every answer is moved to the main thread before it is looked at, so the duplicate
// check, the list and the two table inserts behave as if the answers came one after the other and
// no device is inserted twice.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/Ports.h"
#include "app/shell/core/Pages.h"
#include "app/shell/core/Scheduler.h"

namespace zo::shell {

using zo::app::DeviceStore;
using zo::app::LanSearch;
using zo::app::LanSearchFactory;
using zo::app::SearchAnswer;
using zo::app::ShellDevice;

class OneKeyAdd {
 public:
  static constexpr int64_t kSearchMs = 5000;  // how long answers are taken
  static constexpr int64_t kSettleMs = 500;   // after the end, before a new add may start

  struct Hooks {
    // Whether the live view is the page shown.
    std::function<bool()> liveIsCurrent;
    // The timed notice on the main window (seconds, can-touch flag, text).
    std::function<void(double, bool, const std::string&)> timedNotice;
  };

  OneKeyAdd(Scheduler& scheduler, LanSearchFactory factory, DeviceStore& store, LiveShowPage& live,
            Hooks hooks);
  ~OneKeyAdd();

  // Button 1001 for a logged-in user. Does nothing while an add (or its settling) runs.
  void searchAllDevides();
  // The answer handler; callable from any thread.
  void receiveSearchResult(const SearchAnswer& answer);

  bool busy() const { return busy_; }
  const std::vector<SearchAnswer>& deviceListArr() const { return deviceListArr_; }

  // The record the add stores for a found UID.
  static ShellDevice recordFor(const std::string& uid);

 private:
  void endSearch();
  // Deferred work that does nothing once this object is gone.
  Task guarded(Task task);
  void handleOnMain(const SearchAnswer& answer, uint64_t generation);

  Scheduler& scheduler_;
  LanSearchFactory factory_;
  DeviceStore& store_;
  LiveShowPage& live_;
  Hooks hooks_;
  std::unique_ptr<LanSearch> search_;
  bool busy_ = false;  // from the start until the settling ends
  // Answers of an older search are dropped; read by receiveSearchResult() on any thread.
  std::atomic<uint64_t> generation_{0};
  std::vector<SearchAnswer> deviceListArr_;
  static constexpr size_t kMaxLoggedRefusals = 8;
  std::set<std::string> refused_;     // unusable UIDs of this search logged so far
  bool added_ = false;                // this search stored a device
  std::shared_ptr<OneKeyAdd*> self_;  // lets answers from other threads find us (or not)
};

}  // namespace zo::shell
