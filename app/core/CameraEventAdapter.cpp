/*
 * Turns a camera's delegate calls into hub events. Callbacks build an event value on the calling
 * thread and pass it to a post helper, whose task runs the two hub stages with the camera's
 * reaction between them; play times take their own path through two atomics. Tasks hold the shared
 * State, not the adapter, and its alive flag, cleared by the destructor, turns tasks still queued
 * into no-ops.
 */
#include "app/core/CameraEventAdapter.h"

#include <atomic>
#include <cstdint>

namespace zo::app {

// Shared with the posted tasks: they run on the main queue after the adapter may be gone.
struct CameraEventAdapter::State {
  CameraEvents& hub;
  zo::Scheduler& mainQueue;
  // Locked anew at each use. When it is empty or expired only the reaction is skipped; both hub
  // stages still run.
  std::weak_ptr<CameraReaction> reaction;
  std::string uid;
  std::atomic<bool> alive{true};  // cleared on the main thread when the adapter goes
  std::atomic<int> playTimeMs{0};
  std::atomic<bool> playTimePending{false};

  State(CameraEvents& h, zo::Scheduler& q, std::weak_ptr<CameraReaction> r, std::string u)
      : hub(h), mainQueue(q), reaction(std::move(r)), uid(std::move(u)) {}
};

namespace {

using State = CameraEventAdapter::State;
using Stage = CameraEvents::Stage;

// Posts one task for `event`: the live view's step, the camera's reaction, the other pages.
template <class Event, class React>
void post(const std::shared_ptr<State>& state, Event event, React react) {
  // The captured pointer keeps State valid even if a subscriber destroys the adapter in mid-task,
  // so alive can be read again after each step.
  state->mainQueue.post([state, event = std::move(event), react] {
    if (!state->alive.load()) return;
    state->hub.publish(event, Stage::BeforeCamera);
    if (!state->alive.load()) return;  // the live view's step may drop the camera
    if (auto reaction = state->reaction.lock()) react(*reaction, event);
    if (!state->alive.load()) return;
    state->hub.publish(event, Stage::AfterCamera);
  });
}

template <class Event>
void post(const std::shared_ptr<State>& state, Event event) {
  // Kinds the camera does not react to get an empty reaction, which keeps the same order and alive
  // checks.
  post(state, std::move(event), [](CameraReaction&, const Event&) {});
}

}  // namespace

CameraEventAdapter::CameraEventAdapter(ZoCamera& camera, CameraEvents& hub, zo::Scheduler& mainQueue,
                                       std::weak_ptr<CameraReaction> reaction)
    : camera_(camera), state_(std::make_shared<State>(hub, mainQueue, std::move(reaction), camera.uid())) {}

CameraEventAdapter::~CameraEventAdapter() {
  // Unregistering comes first, so no callback still uses this object when its members go; the flag
  // then stops the tasks already queued.
  detach();
  state_->alive.store(false);
}

void CameraEventAdapter::attach() {
  if (attached_) return;
  attached_ = true;
  camera_.registerIOSessionDelegate(this);
}

void CameraEventAdapter::detach() {
  if (!attached_) return;
  attached_ = false;
  camera_.unregisterIOSessionDelegate(this);
}

void CameraEventAdapter::receiveIOCtrl(ZoCamera*, int type, const uint8_t* data, int size, int status) {
  ReplyEvent e{state_->uid, type, size, status, {}, {}};
  // A failed reply with size -1000 keeps that size and gets an empty payload.
  if (data && size > 0) e.payload.assign(data, data + size);  // the SDK's buffer is valid only now
  // Stored before the post, since the main thread may run the task at once.
  if (auto reaction = state_->reaction.lock())
    e.record = reaction->storeReplyRecord(type, data, size, status);
  post(state_, std::move(e), [](CameraReaction& r, const ReplyEvent& ev) { r.reactToReply(ev); });
}

void CameraEventAdapter::receiveSessionState(ZoCamera*, int status) {
  post(state_, ConnectStateEvent{state_->uid, static_cast<ZoConnectState>(status)},
       [](CameraReaction& r, const ConnectStateEvent& ev) { r.reactToConnectState(ev); });
}

void CameraEventAdapter::receivePlayState(ZoCamera*, int state, int width, int height) {
  post(state_, PlayStateEvent{state_->uid, static_cast<ZoPlayState>(state), width, height},
       [](CameraReaction& r, const PlayStateEvent& ev) { r.reactToPlayState(ev); });
}

void CameraEventAdapter::receivePlayUTC(ZoCamera*, int timeMs) {
  // If 100, 140 and 180 arrive before the task runs, the first posts it, the others only overwrite
  // the time, and 180 is published.
  state_->playTimeMs.store(timeMs);
  if (state_->playTimePending.exchange(true)) return;  // the pending post takes the newest
  std::shared_ptr<State> state = state_;
  state->mainQueue.post([state] {
    // Cleared before the time is read: a time stored after that read then posts a new task instead
    // of being left behind.
    state->playTimePending.store(false);
    if (!state->alive.load()) return;
    PlayTimeEvent e{state->uid, state->playTimeMs.load()};
    state->hub.publish(e, Stage::BeforeCamera);
    if (state->alive.load()) state->hub.publish(e, Stage::AfterCamera);
  });
}

void CameraEventAdapter::receiveDownloadState(ZoCamera*, int total, int curSize, int state,
                                              const std::string& path) {
  post(state_, DownloadStateEvent{state_->uid, total, curSize, static_cast<ZoDownloadState>(state), path});
}

void CameraEventAdapter::CallBackVideoInfo(ZoCamera*, int frameCount, int frameBit) {
  post(state_, VideoInfoEvent{state_->uid, frameCount, frameBit});
}

void CameraEventAdapter::CallBackAudioSendState(ZoCamera*, int total, int curSize, int state,
                                                const std::string& path) {
  post(state_, AudioSendStateEvent{state_->uid, total, curSize, state, path});
}

void CameraEventAdapter::receiveSoundDeviceLost(ZoCamera*, bool talk) {
  uint64_t generation = 0;
  // Read now, not in the task, because another talk or listening may have started by then. It
  // stays 0 without a reaction.
  if (auto reaction = state_->reaction.lock()) generation = reaction->soundGeneration(talk);
  post(state_, SoundDeviceLostEvent{state_->uid, talk, generation},
       [](CameraReaction& r, const SoundDeviceLostEvent& ev) { r.reactToSoundDeviceLost(ev); });
}

}  // namespace zo::app
