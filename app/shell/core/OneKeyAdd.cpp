#include "app/shell/core/OneKeyAdd.h"

#include <algorithm>
#include <cstdio>

#include "app/shell/core/Texts.h"

namespace zo::shell {

OneKeyAdd::OneKeyAdd(Scheduler& scheduler, LanSearchFactory factory, DeviceStore& store, LiveShowPage& live,
                     Hooks hooks)
    : scheduler_(scheduler),
      factory_(std::move(factory)),
      store_(store),
      live_(live),
      hooks_(std::move(hooks)),
      self_(std::make_shared<OneKeyAdd*>(this)) {}

OneKeyAdd::~OneKeyAdd() {
  *self_ = nullptr;
  if (search_) search_->stop();
}

ShellDevice OneKeyAdd::recordFor(const std::string& uid) {
  ShellDevice device;
  device.dev_uid = uid;  // exactly as the camera answered
  device.dev_pwd = text::kFactoryPassword;
  device.view_acc = text::kFactoryUser;
  device.view_pwd = text::kFactoryPassword;
  device.video_quality = 1;
  device.isTheRegion = false;
  device.fatherRegion = text::kRootRegion;
  device.isAutoSize = false;
  return device;
}

Task OneKeyAdd::guarded(Task task) {
  std::weak_ptr<OneKeyAdd*> weak = self_;
  return [weak, task = std::move(task)] {
    if (auto self = weak.lock(); self && *self) task();
  };
}

void OneKeyAdd::searchAllDevides() {
  if (busy_) return;
  busy_ = true;
  live_.setIsShowingNoticeOfOnekeyAdd(true);
  if (hooks_.timedNotice) hooks_.timedNotice(kSearchMs / 1000.0, false, text::kOneKeyAdding);
  if (search_) search_->stop();
  live_.setIsOneKeyAdding(true);
  scheduler_.after(kSearchMs, guarded([this] { live_.setIsShowingNoticeOfOnekeyAdd(false); }));

  scheduler_.post(guarded([this] {
    deviceListArr_.clear();
    refused_.clear();
    added_ = false;
    uint64_t generation = ++generation_;
    search_ = factory_ ? factory_() : nullptr;
    if (search_) {
      std::weak_ptr<OneKeyAdd*> weak = self_;
      Scheduler* scheduler = &scheduler_;
      search_->start([weak, scheduler, generation](const SearchAnswer& answer) {
        // On a receive thread: hand the answer to the main thread as it is.
        scheduler->post([weak, answer, generation] {
          if (auto self = weak.lock(); self && *self) (*self)->handleOnMain(answer, generation);
        });
      });
    }
    scheduler_.after(kSearchMs, guarded([this] { endSearch(); }));
  }));
}

void OneKeyAdd::receiveSearchResult(const SearchAnswer& answer) {
  uint64_t generation = generation_;
  std::weak_ptr<OneKeyAdd*> weak = self_;
  scheduler_.post([weak, answer, generation] {
    if (auto self = weak.lock(); self && *self) (*self)->handleOnMain(answer, generation);
  });
}

void OneKeyAdd::handleOnMain(const SearchAnswer& answer, uint64_t generation) {
  if (generation != generation_ || !busy_) return;  // a late answer of an older search
  bool seen = std::any_of(deviceListArr_.begin(), deviceListArr_.end(),
                          [&](const SearchAnswer& a) { return a.uid == answer.uid; });
  if (seen) return;
  if (!zo::app::usableAnswerUid(answer.uid)) {
    // Logged once per UID (both receive threads report it), and for a flood of made-up answers
    // only the first few of a search.
    if (refused_.size() < kMaxLoggedRefusals && refused_.insert(answer.uid).second)
      std::fprintf(stderr, "one-key add: LAN answer with an unusable UID (%zu bytes) not added\n",
                   answer.uid.size());
    return;
  }
  deviceListArr_.push_back(answer);
  ShellDevice device = recordFor(answer.uid);
  if (store_.existsInDevices(answer.uid)) return;  // a known device stays as it is
  if (!store_.insertDevice(device)) return;
  if (!store_.existsInNeedConnect(answer.uid)) store_.insertNeedConnect(device);
  added_ = true;
}

void OneKeyAdd::endSearch() {
  if (search_) search_->stop();
  ++generation_;  // answers still on their way are dropped
  live_.setIsOneKeyAdding(false);
  // An open device-management page shows the new rows now, not at its next opening.
  if (added_) store_.devicesAdded();
  added_ = false;
  if (hooks_.liveIsCurrent && hooks_.liveIsCurrent()) {
    scheduler_.post(guarded([this] { live_.viewRefrenshAllViewByAddingAllDevicesIsInLiveShowVC(true); }));
  } else {
    live_.setIsNeedToRefrenshViews(true);
    live_.viewRefrenshAllViewByAddingAllDevicesIsInLiveShowVC(false);
  }
  scheduler_.after(kSettleMs, guarded([this] { busy_ = false; }));
}

}  // namespace zo::shell
