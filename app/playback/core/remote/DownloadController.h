// Copying one recording from a camera's SD card to this computer: the download dialog's decisions.
// The camera writes the raw stream into a hidden part file in the recording's day folder; only when
// the camera reports the end does one rename put it in its final place (replacing an earlier
// download of the same recording), and only then is the row of the local recordings written. A
// failed or cancelled download leaves no part file and no row. A start the camera refuses (the
// recording is no longer on its card, say) or leaves unanswered for kStartWaitMs fails with
// "下载失败!": the dialog never waits on a download that will not come.
//
// Files go to <movies>/<application>/"Folder_Download_OnlineVideo"/<device folder>/<yyyyMMdd>/
// <yyyyMMdd_HHmmss>.<the stream's extension>. Main thread; the download reports of other cameras
// are ignored.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/core/CameraEvents.h"
#include "app/model/LocalVideoItem.h"
#include "app/playback/core/remote/OnlineVideoItem.h"
#include "app/playback/core/remote/RemoteCamera.h"
#include "platform/scheduler.h"

namespace zo::remote {

namespace text {
constexpr const char* kStopPlaybackFirst = "请先停止回放！";
constexpr const char* kDownloading = "正在下载，请稍后…";
constexpr const char* kDownloaded = "录制文件下载完成!";
constexpr const char* kDownloadFailed = "下载失败!";
// The file is whole and in place, but its row could not be written: local playback cannot list it.
constexpr const char* kDownloadedNotListed = "录制文件下载完成，但未能加入本地录像列表!";
constexpr const char* kDownloadDropped = "设备断线，下载失败!";
}  // namespace text

constexpr const char* kDownloadFolderName = "Folder_Download_OnlineVideo";

class DownloadView {
 public:
  virtual ~DownloadView() = default;
  virtual void setFileName(const std::string&) {}
  virtual void setFolder(const std::string&) {}
  virtual void setState(const std::string&) {}
  // 0 to 1; negative: the size is unknown (an indeterminate bar).
  virtual void setProgress(double) {}
  virtual void setFormat(const std::string&) {}
  virtual void setStartEnabled(bool) {}
  virtual void setCancelEnabled(bool) {}
  // The dialog closes itself (a completed download, 2.5 s after the end).
  virtual void close() {}
};

class DownloadController {
 public:
  struct Deps {
    zo::Scheduler* scheduler = nullptr;
    zo::app::CameraEvents* events = nullptr;
    // The folder the application's downloads folder lies in (<movies>/<application>).
    std::string root;
    // Writes the row unless an equal one exists; false when it could not be written.
    std::function<bool(const LocalVideoItem&)> storeRowIfAbsent;
  };
  static constexpr int64_t kCloseAfterDoneMs = 2500;
  static constexpr int64_t kReconnectDelayMs = 500;
  // From the start to the camera's file opened; the camera answers a start at once when it can.
  static constexpr int64_t kStartWaitMs = 15000;
  // The camera's command that starts a download; its reply is 16 bytes.
  static constexpr int kStartCommand = 0x4131;
  static constexpr int kStartReplySize = 16;

  DownloadController(Deps deps, DownloadView& view, std::shared_ptr<RemoteCamera> camera,
                     OnlineVideoItem item);
  ~DownloadController();
  DownloadController(const DownloadController&) = delete;
  DownloadController& operator=(const DownloadController&) = delete;

  // The folder of the device, made when the dialog opens; false when it cannot be made.
  bool open();
  void start();
  // The dialog closes: the camera's download stops, a part file goes, and a camera that is not
  // logged in is connected again.
  void closed();

  const std::string& dayFolder() const { return dayFolder_; }
  const std::string& baseName() const { return baseName_; }
  // The file once it is in place (empty before).
  const std::string& finalPath() const { return finalPath_; }
  // The part file the camera writes (empty before the camera opened it).
  const std::string& partPath() const { return partPath_; }
  bool started() const { return started_; }
  bool done() const { return done_; }
  bool failed() const { return failed_; }
  const std::string& state() const { return stateText_; }
  const LocalVideoItem& row() const { return row_; }

 private:
  void onDownloadState(const zo::app::DownloadStateEvent& e);
  void onConnectState(const zo::app::ConnectStateEvent& e);
  void onReply(const zo::app::ReplyEvent& e);
  // Started, and the camera has not opened its file yet.
  bool awaitingFile() const { return started_ && !done_ && !failed_ && partPath_.empty(); }
  void finish();
  void fail(const char* text);
  void removePart();
  // The extension of `path` when it names this download's part file (<day folder>/.<name>.<ext>),
  // else empty: only such a file is ever renamed or deleted.
  std::string partExtension(const std::string& path) const;
  void setState(const char* text);

  Deps deps_;
  DownloadView& view_;
  std::shared_ptr<RemoteCamera> camera_;
  OnlineVideoItem item_;
  std::string deviceFolder_, dayFolder_, baseName_, partPath_, finalPath_, stateText_;
  LocalVideoItem row_;
  bool started_ = false, done_ = false, failed_ = false, canDownload_ = false;
  zo::app::CameraEvents::Subscription downloads_, connects_, replies_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zo::remote
