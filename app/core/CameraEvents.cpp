/*
 * Keeps one subscriber list per event kind. Subscribing appends an entry under a fresh id and
 * returns a token whose closure erases that id; publishing walks a copy of the list and checks the
 * live one before each call. The closures hold the lists weakly, so a token dropped after the hub
 * does nothing.
 */
#include "app/core/CameraEvents.h"

#include <algorithm>

namespace zo::app {

template <class Event>
struct CameraEvents::Channel {
  struct Entry {
    uint64_t id;
    Stage stage;
    // Shared, so a snapshot copies pointers and not the function objects with their captures.
    std::shared_ptr<Handler<Event>> handler;
  };
  std::vector<Entry> entries;

  bool has(uint64_t id) const {
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == id; });
  }

  void publish(const Event& event, Stage stage) {
    // Over a snapshot: a handler may subscribe or unsubscribe anyone, itself included. One that
    // was dropped before its turn is skipped; the snapshot keeps the running handler alive.
    std::vector<Entry> now = entries;
    // With entries 1, 2 and 3 of one stage, if handler 1 drops 2 and adds 4, then 3 is still
    // called, 2 is skipped and 4 waits for the next event.
    for (const Entry& e : now) {
      if (e.stage != stage || !has(e.id)) continue;
      (*e.handler)(event);
    }
  }
};

struct CameraEvents::Channels {
  // One counter serves all kinds and ids are not reused, so an old token cannot erase a newer
  // entry.
  uint64_t nextId = 1;
  Channel<ConnectStateEvent> connect;
  Channel<PlayStateEvent> play;
  Channel<ReplyEvent> reply;
  Channel<PlayTimeEvent> playTime;
  Channel<DownloadStateEvent> download;
  Channel<AudioSendStateEvent> audioSend;
  Channel<VideoInfoEvent> videoInfo;
  Channel<SoundDeviceLostEvent> soundLost;
};

namespace {

// Channels is a template parameter because the hub's own type of that name is private and cannot
// be named here.
template <class Event, class Channels, class Channel>
std::function<void()> addTo(const std::shared_ptr<Channels>& all, Channel& channel,
                            std::function<void(const Event&)> handler, CameraEvents::Stage stage) {
  uint64_t id = all->nextId++;
  channel.entries.push_back(
      {id, stage, std::make_shared<std::function<void(const Event&)>>(std::move(handler))});
  std::weak_ptr<Channels> weak = all;
  // Points into the Channels object, so it may be used only while the weak pointer locks.
  Channel* target = &channel;
  return [weak, target, id] {
    auto alive = weak.lock();
    if (!alive) return;  // the hub is gone, and its channels with it
    auto& v = target->entries;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& e) { return e.id == id; }), v.end());
  };
}

}  // namespace

CameraEvents::Subscription& CameraEvents::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    // Ends the subscription held so far; overwriting its closure unrun would leave the entry in
    // the hub.
    reset();
    cancel_ = std::move(other.cancel_);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly.
    other.cancel_ = nullptr;
  }
  return *this;
}

void CameraEvents::Subscription::reset() {
  if (!cancel_) return;
  // Emptied before the call, because erasing the entry can destroy the handler's captures and
  // re-enter this token.
  auto cancel = std::move(cancel_);
  cancel_ = nullptr;
  cancel();
}

CameraEvents::CameraEvents() : channels_(std::make_shared<Channels>()) {}
CameraEvents::~CameraEvents() = default;

#define ZO_CAMERA_EVENT_KIND(Event, member, subscribeName)                            \
  CameraEvents::Subscription CameraEvents::subscribeName(Handler<Event> h, Stage s) { \
    return Subscription(addTo<Event>(channels_, channels_->member, std::move(h), s)); \
  }                                                                                   \
  void CameraEvents::publish(const Event& e, Stage stage) { channels_->member.publish(e, stage); }

ZO_CAMERA_EVENT_KIND(ConnectStateEvent, connect, onConnectState)
ZO_CAMERA_EVENT_KIND(PlayStateEvent, play, onPlayState)
ZO_CAMERA_EVENT_KIND(ReplyEvent, reply, onReply)
ZO_CAMERA_EVENT_KIND(PlayTimeEvent, playTime, onPlayTime)
ZO_CAMERA_EVENT_KIND(DownloadStateEvent, download, onDownloadState)
ZO_CAMERA_EVENT_KIND(AudioSendStateEvent, audioSend, onAudioSendState)
ZO_CAMERA_EVENT_KIND(VideoInfoEvent, videoInfo, onVideoInfo)
ZO_CAMERA_EVENT_KIND(SoundDeviceLostEvent, soundLost, onSoundDeviceLost)
#undef ZO_CAMERA_EVENT_KIND

size_t CameraEvents::subscriberCount() const {
  // A new event kind must be added to this sum by hand.
  const Channels& c = *channels_;
  return c.connect.entries.size() + c.play.entries.size() + c.reply.entries.size() +
         c.playTime.entries.size() + c.download.entries.size() + c.audioSend.entries.size() +
         c.videoInfo.entries.size() + c.soundLost.entries.size();
}

}  // namespace zo::app
