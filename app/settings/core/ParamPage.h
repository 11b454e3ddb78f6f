// The frame every camera parameter page follows. A page is bound to a camera (or none) by the
// navigator and activated while it is on show. Activating subscribes to the camera's replies on
// the camera event hub, builds the page's views, then queues its requests, so the handler is in
// place before the first request; deactivating ends the subscription, cancels the visit's timers
// and drops its views. Replies reach the page as values on the main thread, and only during a
// visit. A page hears too when the camera's session ends during a visit (connectionLost()).
//
// Work a page defers (post(), after()) belongs to the visit that made it: it never runs in a later
// visit, nor after the page is gone. An action first asks checkConnected(): with no camera, or a
// camera not logged in, the notice "设备未连接!" shows for 1 s, blocking, and the action ends.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "app/core/CameraEvents.h"
#include "app/core/Notices.h"
#include "app/core/Ports.h"
#include "app/settings/core/SubPage.h"
#include "platform/scheduler.h"

namespace zo::settings {

// A page of the parameter navigator: it is given the chosen device's camera (or none). The pages
// that are never shown only keep it.
class BoundPage : public SubPage {
 public:
  // The navigator's binding, before the page is shown and whenever its item is chosen.
  void setMyCamera(std::shared_ptr<zo::app::ParamCamera> camera) { myCamera_ = std::move(camera); }
  const std::shared_ptr<zo::app::ParamCamera>& myCamera() const { return myCamera_; }

 protected:
  std::shared_ptr<zo::app::ParamCamera> myCamera_;
};

class ParamPage : public BoundPage {
 public:
  static constexpr int kLoggedIn = ZO_CONNECT_LOGGED_IN;
  static constexpr double kNoticeSeconds = 1.0;

  struct Deps {
    zo::Scheduler& scheduler;
    zo::app::CameraEvents* hub = nullptr;  // none: no replies
    zo::app::Notices* notices = nullptr;
  };

  explicit ParamPage(Deps deps);
  ~ParamPage() override;
  ParamPage(const ParamPage&) = delete;
  ParamPage& operator=(const ParamPage&) = delete;

  void activate() final;
  void deactivate() final;
  bool active() const { return visit_ != nullptr; }

 protected:
  // --- What each page supplies ---
  virtual void buildViews() {}
  virtual void sendRequests() {}
  virtual void dropViews() {}
  // A reply of the bound camera during a visit (ids the page does not handle are ignored there).
  virtual void handleReply(const zo::app::ReplyEvent& /*reply*/) {}
  // The bound camera left the logged-in state during a visit: a reply still awaited went with
  // its session and will not come, so a wait may end now instead of at its time limit.
  virtual void connectionLost() {}

  // --- What the frame offers ---
  // The camera's connection state (0 without a camera).
  int connectState() const;
  // True when the camera is logged in; otherwise shows "设备未连接!" and answers false.
  bool checkConnected();
  // Queues a command on the bound camera: 0 when queued, -1 when refused or without a camera.
  int send(int command, const std::vector<uint8_t>& payload = {});
  bool hasCommand(int command) const;
  // A timed notice of the page (1 s, blocking, unless told otherwise).
  void notice(const std::string& message, double seconds = kNoticeSeconds, bool blocking = true);
  // Deferred work of this visit: dropped when the visit ends or the page goes.
  void post(zo::Task task);
  zo::TimerId after(int64_t delayMs, zo::Task task);

  zo::Scheduler& scheduler() const { return scheduler_; }
  // The event hub, for the rare page that must hear a reply after its visit; null when the page was
  // given none (it then hears no replies at all).
  zo::app::CameraEvents* hub() const { return hub_; }

 private:
  zo::Task forThisVisit(zo::Task task);

  zo::Scheduler& scheduler_;
  zo::app::CameraEvents* hub_;
  zo::app::Notices* notices_;
  // The current visit; deferred work holds it weakly. None between visits.
  std::shared_ptr<int> visit_;
  zo::app::CameraEvents::Subscription replies_, states_;
  std::set<zo::TimerId> timers_;
};

}  // namespace zo::settings
