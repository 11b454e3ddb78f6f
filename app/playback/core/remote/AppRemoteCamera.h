// The remote page's camera interface over the application's cameras (MyDefCamera) and the
// registry's camera sets. Whatever stops or starts something in a session runs on a serial queue
// of the camera's own, so the main thread never waits for a device; the calls for one camera run
// in the order they were made.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/playback/core/remote/RemoteCamera.h"
#include "platform/dispatch.h"

class DataBase;
class MyDefCamera;

namespace zo::remote {

class AppRemoteCamera : public RemoteCamera {
 public:
  AppRemoteCamera(std::shared_ptr<MyDefCamera> camera, std::shared_ptr<zo::dispatch::Queue> queue);

  std::string uid() const override;
  int connectState() const override;
  bool offers(int command) const override;
  void send(int command, const std::vector<uint8_t>& payload) override;
  bool isLiveShow() const override;
  bool isRecording() const override;
  // Through the camera's recording finisher (the live view's save routine), which files the
  // recording; a camera without one only stops it.
  void finishRecording() override;
  void stopLiveShow() override;
  void setSearching(bool on) override;
  void startPlayback(const ZoTimeDay& start) override;
  void stopPlayback() override;
  void setDecoding(bool on) override;
  void setSoundOn(bool on) override;
  void setSoundGain(float gain) override;
  void startDownload(const ZoTimeDay& start, const std::string& folder, const std::string& name) override;
  void stopDownload(std::function<void()> then) override;
  void connect() override;

  MyDefCamera& camera() { return *camera_; }
  const std::shared_ptr<MyDefCamera>& shared() const { return camera_; }

 private:
  void onQueue(std::function<void(MyDefCamera&)> work);
  std::shared_ptr<MyDefCamera> camera_;
  std::shared_ptr<zo::dispatch::Queue> queue_;
};

// The page's view of the registry: the connect list, the live view's set and the set of cameras
// the live view restarts when it is next shown.
class AppRemoteCameraSets : public RemoteCameraSets {
 public:
  explicit AppRemoteCameraSets(DataBase& db);
  std::shared_ptr<RemoteCamera> camera(const std::string& uid) override;
  bool isInLiveView(const std::string& uid) override;
  void handBack(const std::string& uid) override;
  void clearPlayingBack() override;

 private:
  std::shared_ptr<zo::dispatch::Queue> queueFor(const std::string& uid);
  DataBase& db_;
  std::mutex mutex_;  // guards queues_
  std::map<std::string, std::shared_ptr<zo::dispatch::Queue>> queues_;
};

}  // namespace zo::remote
