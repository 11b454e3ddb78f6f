// The camera event hub: every camera's events, as values, on the main thread, typed by kind, to
// whoever subscribed. A subscription is a token; dropping it ends the subscription at once, also
// in the middle of a fan-out (a subscriber that is gone is never called). Subscribing, dropping
// and publishing happen on the main thread.
//
// Each event is published in two stages, in the camera's order of things: first the live view's
// step (Stage::BeforeCamera), then the camera's own reaction (flags, stop sequences; run by the
// camera's adapter between the stages), then every other page (Stage::AfterCamera).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/CameraEventTypes.h"

namespace zo::app {

class CameraEvents {
 public:
  enum class Stage { BeforeCamera, AfterCamera };

  // Ends its subscription when dropped or reset. Move-only.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept { *this = std::move(other); }
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }
    void reset();
    explicit operator bool() const { return static_cast<bool>(cancel_); }

   private:
    friend class CameraEvents;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    std::function<void()> cancel_;
  };

  CameraEvents();
  ~CameraEvents();
  CameraEvents(const CameraEvents&) = delete;
  CameraEvents& operator=(const CameraEvents&) = delete;

  template <class Event>
  using Handler = std::function<void(const Event&)>;

  [[nodiscard]] Subscription onConnectState(Handler<ConnectStateEvent> h, Stage s = Stage::AfterCamera);
  [[nodiscard]] Subscription onPlayState(Handler<PlayStateEvent> h, Stage s = Stage::AfterCamera);
  [[nodiscard]] Subscription onReply(Handler<ReplyEvent> h, Stage s = Stage::AfterCamera);
  [[nodiscard]] Subscription onPlayTime(Handler<PlayTimeEvent> h, Stage s = Stage::AfterCamera);
  [[nodiscard]] Subscription onDownloadState(Handler<DownloadStateEvent> h, Stage s = Stage::AfterCamera);
  [[nodiscard]] Subscription onAudioSendState(Handler<AudioSendStateEvent> h, Stage s = Stage::AfterCamera);
  [[nodiscard]] Subscription onVideoInfo(Handler<VideoInfoEvent> h, Stage s = Stage::AfterCamera);
  [[nodiscard]] Subscription onSoundDeviceLost(Handler<SoundDeviceLostEvent> h, Stage s = Stage::AfterCamera);

  // Calls the subscribers of `stage` in subscription order. Main thread.
  void publish(const ConnectStateEvent& e, Stage stage);
  void publish(const PlayStateEvent& e, Stage stage);
  void publish(const ReplyEvent& e, Stage stage);
  void publish(const PlayTimeEvent& e, Stage stage);
  void publish(const DownloadStateEvent& e, Stage stage);
  void publish(const AudioSendStateEvent& e, Stage stage);
  void publish(const VideoInfoEvent& e, Stage stage);
  void publish(const SoundDeviceLostEvent& e, Stage stage);

  // Subscriptions alive now, all kinds together.
  size_t subscriberCount() const;

 private:
  template <class Event>
  struct Channel;
  struct Channels;
  std::shared_ptr<Channels> channels_;  // shared with the tokens, which may outlive the hub
};

}  // namespace zo::app
