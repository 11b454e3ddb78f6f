// A live view's core over a database on a temporary file, the real event hub on a manual main
// queue, and cameras whose sessions are simulated: tests report states, replies and play states
// from any thread (as the SDK's threads would) and read what the page asked of each camera.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/CameraEvents.h"
#include "app/core/NetworkEvents.h"
#include "app/core/Notices.h"
#include "app/liveview/core/LiveController.h"
#include "app/liveview/core/NodeStates.h"
#include "app/model/DataBase.h"
#include "app/model/MyDefCamera.h"
#include "app/shell/core/GeneralSetsSingleClass.h"
#include "platform/dispatch.h"
#include "platform/manual_scheduler.h"
#include "platform/user_defaults.h"

namespace livetest {

// Records every command as "<what> <uid>"; waiting calls run on one serial queue per camera.
class FakeCommands : public zo::liveview::CameraCommands {
 public:
  explicit FakeCommands(zo::app::CameraEvents& hub, zo::Scheduler& queue) : hub_(hub), queue_(queue) {}
  std::shared_ptr<MyDefCamera> makeCamera(const std::string& uid, const std::string& user,
                                          const std::string& pw) override {
    auto cam = MyDefCamera::create(uid, user, pw);
    cam->attachEvents(hub_, queue_);
    return cam;
  }
  void connect(MyDefCamera& c) override { note("connect", c.uid()); }
  int connectState(const MyDefCamera& c) override { return c.getConnectState(); }
  void startLiveShow(MyDefCamera& c, int q) override { note("startLiveShow" + std::to_string(q), c.uid()); }
  void setDecoding(MyDefCamera& c, bool on) override { note(on ? "decode1" : "decode0", c.uid()); }
  void stopLiveShow(const std::shared_ptr<MyDefCamera>& c) override { waiting("stopLiveShow", c); }
  void disconnectSession(const std::shared_ptr<MyDefCamera>& c) override {
    waiting("disconnect", c);
    std::weak_ptr<MyDefCamera> weak = c;
    queueOf(c->uid())->async([weak] {
      if (auto cam = weak.lock()) cam->setConnectState(ZO_CONNECT_DISCONNECTED);
    });
  }
  // The answer comes later, on the main queue, as the camera's queue gives it.
  void startTalk(MyDefCamera& c, uint64_t generation, Started done) override {
    note("startTalk", c.uid());
    c.talkGeneration = generation;
    queue_.post([done, ok = !noMicrophone] { done(ok); });
  }
  void stopTalk(const std::shared_ptr<MyDefCamera>& c) override { waiting("stopTalk", c); }
  void startListening(MyDefCamera& c, uint64_t generation, Started done) override {
    note("startListening", c.uid());
    c.listenGeneration = generation;
    queue_.post([done, ok = !noSoundOutput] { done(ok); });
  }
  void stopListening(const std::shared_ptr<MyDefCamera>& c) override { waiting("stopListening", c); }
  void pausePlayAudio(MyDefCamera& c) override { note("pausePlayAudio", c.uid()); }
  void resumePlayAudio(MyDefCamera& c) override { note("resumePlayAudio", c.uid()); }

  std::vector<std::string> calls() const {
    std::lock_guard<std::mutex> g(mutex_);
    return calls_;
  }
  size_t count(const std::string& call) const {
    size_t n = 0;
    for (const auto& c : calls()) n += c == call;
    return n;
  }
  void clear() {
    std::lock_guard<std::mutex> g(mutex_);
    calls_.clear();
  }
  // The starts of talk and listening then fail, as on a machine without a microphone or sound output.
  bool noMicrophone = false;
  bool noSoundOutput = false;
  // Makes each waiting call of `uid` block until released.
  void blockStops(bool on) { blocked_ = on; }
  // Waits until every camera queue has run what it was given.
  void drainQueues() {
    std::map<std::string, std::shared_ptr<zo::dispatch::Queue>> queues;
    {
      std::lock_guard<std::mutex> g(mutex_);
      queues = queues_;
    }
    for (auto& [uid, q] : queues) q->sync([] {});
  }

 private:
  void note(const std::string& what, const std::string& uid) {
    std::lock_guard<std::mutex> g(mutex_);
    calls_.push_back(what + " " + uid);
  }
  std::shared_ptr<zo::dispatch::Queue> queueOf(const std::string& uid) {
    std::lock_guard<std::mutex> g(mutex_);
    auto& q = queues_[uid];
    if (!q) q = zo::dispatch::makeSerialQueue("test.camera." + uid);
    return q;
  }
  void waiting(const std::string& what, const std::shared_ptr<MyDefCamera>& c) {
    note(what, c->uid());
    std::shared_ptr<std::atomic<bool>> gate = gate_;
    if (blocked_)
      queueOf(c->uid())->async([gate] {
        while (!gate->load()) std::this_thread::yield();
      });
  }

 public:
  std::shared_ptr<std::atomic<bool>> gate_ = std::make_shared<std::atomic<bool>>(false);

 private:
  zo::app::CameraEvents& hub_;
  zo::Scheduler& queue_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<std::string, std::shared_ptr<zo::dispatch::Queue>> queues_;
  bool blocked_ = false;
};

class RecordingNotices : public zo::app::Notices {
 public:
  void show(Owner owner, bool blocking, const std::string& message) override {
    up = true, this->owner = owner, this->blocking = blocking, text = message;
  }
  void showFor(Owner owner, double, bool blocking, const std::string& message) override {
    show(owner, blocking, message);
  }
  void remove(Owner o) override {
    if (o == owner) up = false;
  }
  bool up = false;
  bool blocking = false;
  Owner owner = nullptr;
  std::string text;
};

class RecordingView : public zo::liveview::LiveView {
 public:
  void reloadTree() override { ++treeReloads; }
  void bindCamera(const std::shared_ptr<MyDefCamera>& c, int64_t position) override {
    binds.push_back(c->uid() + "@" + std::to_string(position));
  }
  void fitPane(int64_t position) override { fits.push_back(position); }
  void refreshBar() override { ++barRefreshes; }
  void showLongNotice(const std::string& message) override { notices.push_back(message); }
  int treeReloads = 0;
  int barRefreshes = 0;
  std::vector<std::string> binds;
  std::vector<int64_t> fits;
  std::vector<std::string> notices;
};

inline std::string uidOf(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "SIMR-%06d-ABCDE", i);
  return buf;
}

// A new, empty folder for the running test (under ZO_HOME when set), named with `prefix`.
inline std::filesystem::path freshTestDir(const std::string& prefix) {
  const char* home = std::getenv("ZO_HOME");
  auto dir = std::filesystem::path(home ? home : "/tmp") /
             (prefix + "-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

class LiveFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    zo::shell::GeneralSetsSingleClass::shareGeneralSetsSingleClass().resetForTests();
    dir = freshTestDir("live");
    db = DataBase::openAtPath((dir / "mirvane.sqlite").string());
    ASSERT_TRUE(db);
    defaults = std::make_unique<zo::UserDefaults>((dir / "defaults.json").string());
    defaults->set("Total_Picture_Number_Mode", int64_t(4));
    defaults->set("Saved_Local_Picture_Number_Mode", int64_t(1));  // 2 x 2
    db->setCameraMadeHook([this](MyDefCamera& cam) {
      cam.attachEvents(hub, queue);
      cam.setDataBase(db.get());
      cam.setUserDefaults(defaults.get());
    });
    commands = std::make_unique<FakeCommands>(hub, queue);
  }
  void TearDown() override {
    controller.reset();
    commands->gate_->store(true);
    commands->drainQueues();
    std::filesystem::remove_all(dir);
  }

  // A device in region "区域" (top level), optionally in the connect list and assigned a pane.
  void addDevice(const std::string& uid, bool connect, int pane = -1) {
    DevItem item(uid, "", "cam " + uid.substr(5, 6), "pw", "admin", "", "0", 1, "", false, "区域", true);
    db->insertIntoDevicesListWithAnDevice(item);
    if (connect) db->insertIntoNeedConnectedDevicesListWithAnDevice(item);
    if (pane >= 0) db->insertIntoInLiveShowViewDevicesListWithAnDeviceUID(uid, pane);
  }
  std::vector<std::shared_ptr<DevItem>> deviceNodes() {
    std::vector<std::shared_ptr<DevItem>> nodes;
    for (const auto& row : db->showAllJustTheDeviceItem()) {
      auto node = DevItem::initWithNSDictionary(row);
      node->addSonItem(DevItem::initAsOneDeviceDeStateItem());
      nodes.push_back(node);
    }
    return nodes;
  }
  // Loads and shows the page.
  void start(bool canDrawLive = true) {
    controller = std::make_unique<zo::liveview::LiveController>(zo::liveview::LiveController::Deps{
        queue, *defaults, *db, zo::shell::GeneralSetsSingleClass::shareGeneralSetsSingleClass(), *commands,
        &notices, &view, nullptr, nullptr, devices, network});
    controller->viewDidLoad(canDrawLive, false);
    controller->setDeviceNodes(deviceNodes());
    controller->viewWillAppear();
    queue.runDue();
  }
  std::shared_ptr<MyDefCamera> cam(const std::string& uid) {
    return DataBase::cameraWithUid(db->allCameras_TbxSet(), uid);
  }
  // The camera reports `state` from a thread of its own; the main queue then runs.
  void report(const std::string& uid, int state) {
    auto c = cam(uid);
    std::thread([c, state] { c->setConnectState(state); }).join();
    queue.runDue();
  }
  void reply(const std::string& uid, int type, std::vector<uint8_t> payload, int status = 0) {
    auto c = cam(uid);
    std::thread([c, type, payload, status] {
      c->callbackIOCtrl(type, payload.empty() ? nullptr : payload.data(), int(payload.size()), status);
    }).join();
    queue.runDue();
  }
  void play(const std::string& uid, int state) {
    auto c = cam(uid);
    std::thread([c, state] { c->callbackPlayState(state, 640, 360); }).join();
    queue.runDue();
  }
  static std::vector<uint8_t> startReply(uint32_t w = 640, uint32_t h = 360, uint8_t codec = 4) {
    std::vector<uint8_t> b(12, 0);
    b[0] = codec;
    for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(w >> (8 * i)), b[8 + i] = uint8_t(h >> (8 * i));
    return b;
  }
  std::string nodeLabel(const std::string& uid) {
    auto node = controller->nodeOf(uid);
    return node ? zo::liveview::nodeStateLabel(node->belowArr.front()->devConctState) : "";
  }

  std::filesystem::path dir;
  zo::ManualScheduler queue;
  zo::app::CameraEvents hub;
  std::unique_ptr<DataBase> db;
  std::unique_ptr<zo::UserDefaults> defaults;
  std::unique_ptr<FakeCommands> commands;
  RecordingNotices notices;
  RecordingView view;
  // The network's reports, when a test gives them (`network = &networkEvents`): made before the
  // controller, so the controller is gone before it.
  zo::app::NetworkEvents networkEvents;
  std::unique_ptr<zo::liveview::LiveController> controller;
  zo::app::DeviceStore* devices = nullptr;  // the device tables' port, when a test watches it
  zo::app::NetworkEvents* network = nullptr;
};

}  // namespace livetest
