#include "app/liveview/core/SdkCameraCommands.h"

#include <functional>
#include <utility>

#include "app/model/MyDefCamera.h"

namespace zo::liveview {

std::shared_ptr<MyDefCamera> IdleCameraCommands::makeCamera(const std::string& uid, const std::string& user,
                                                            const std::string& password) {
  return MyDefCamera::create(uid, user, password);
}
int IdleCameraCommands::connectState(const MyDefCamera& camera) { return camera.getConnectState(); }

std::shared_ptr<MyDefCamera> SdkCameraCommands::makeCamera(const std::string& uid, const std::string& user,
                                                           const std::string& password) {
  auto camera = MyDefCamera::create(uid, user, password);
  if (hub_ && mainQueue_) camera->attachEvents(*hub_, *mainQueue_);
  return camera;
}

namespace {

// Runs `work` on the camera's own queue, after everything asked of the camera before; at once for
// a camera that has no queue (one not held by a shared_ptr).
void inOrder(MyDefCamera& camera, std::function<void(MyDefCamera&)> work) {
  if (camera.weak_from_this().expired()) return work(camera);
  camera.onOwnQueue(std::move(work));
}

}  // namespace

// A connect, a live start and the decode flag go on the camera's own queue too, behind the stops
// and the disconnect given before them. Run at once, a quality switch's reconnect (a second after
// a stop that took longer) reached a camera still logged in, and the disconnect then closed the
// session for good; a live start came before the stop still waiting there, found live video
// running and did nothing, and the stop then ended it. A restart of live video also drains what
// the stopped stream still sends, for half a second: on the caller's thread, the window froze
// that long for each camera of the grid that started again.
void SdkCameraCommands::connect(MyDefCamera& camera) {
  inOrder(camera, [](MyDefCamera& cam) { cam.connect(); });
}
int SdkCameraCommands::connectState(const MyDefCamera& camera) { return camera.getConnectState(); }
void SdkCameraCommands::startLiveShow(MyDefCamera& camera, int quality) {
  inOrder(camera, [quality](MyDefCamera& cam) { cam.startLiveShow(quality); });
}
void SdkCameraCommands::setDecoding(MyDefCamera& camera, bool on) {
  inOrder(camera, [on](MyDefCamera& cam) { cam.SetDecode_Ing(on ? 1 : 0); });
}
// Talk and listening start on the camera's own queue too, behind any stop still waiting there:
// started here at once, they could be ended by a stop the user gave before the start. Whether they
// could start (a microphone, a sound output) is found there as well: opening the device to see
// took 0.2 s of the window's time at every click, and 30 s when the sound server hung.
// The generation is set there too: a report of the talk or listening stopped before it, raised
// while the stop still waited on the queue, keeps the old number.
void SdkCameraCommands::startTalk(MyDefCamera& camera, uint64_t generation, Started done) {
  camera.onOwnQueue([mainQueue = mainQueue_, generation, done = std::move(done)](MyDefCamera& cam) {
    cam.talkGeneration = generation;
    answer(mainQueue, done, cam.startTalk());
  });
}
void SdkCameraCommands::startListening(MyDefCamera& camera, uint64_t generation, Started done) {
  camera.onOwnQueue([mainQueue = mainQueue_, generation, done = std::move(done)](MyDefCamera& cam) {
    cam.listenGeneration = generation;
    answer(mainQueue, done, cam.startListening());
  });
}
void SdkCameraCommands::answer(zo::Scheduler* mainQueue, const Started& done, bool started) {
  if (!done) return;
  if (mainQueue) {
    mainQueue->post([done, started] { done(started); });
  } else {
    done(started);
  }
}
void SdkCameraCommands::pausePlayAudio(MyDefCamera& camera) { camera.PausePlayAudio(); }
void SdkCameraCommands::resumePlayAudio(MyDefCamera& camera) { camera.ResumePlayAudio(); }

void SdkCameraCommands::stopLiveShow(const std::shared_ptr<MyDefCamera>& camera) {
  camera->onOwnQueue([](MyDefCamera& cam) { cam.stopLiveShow(); });
}
void SdkCameraCommands::disconnectSession(const std::shared_ptr<MyDefCamera>& camera) {
  camera->onOwnQueue([](MyDefCamera& cam) { cam.disconnect_session(); });
}
void SdkCameraCommands::stopTalk(const std::shared_ptr<MyDefCamera>& camera) {
  camera->onOwnQueue([](MyDefCamera& cam) { cam.stopTalk(); });
}
void SdkCameraCommands::stopListening(const std::shared_ptr<MyDefCamera>& camera) {
  camera->onOwnQueue([](MyDefCamera& cam) { cam.stopListening(); });
}

}  // namespace zo::liveview
