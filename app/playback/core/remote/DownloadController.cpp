/*
 * Takes a download from the start click to a finished file, driven by the camera's events. The
 * constructor derives the names and subscribes, open() makes the device folder, and start() makes
 * the day folder and asks the camera to write. The first matching file report fills partPath_,
 * which ends the wait that onReply and the timeout watch; progress then moves the bar until
 * finish() or fail() settles the result. done_ and failed_ make later download reports drop out.
 * Delayed calls that use this object check alive_ first.
 */
#include "app/playback/core/remote/DownloadController.h"

#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/model/UidFolder.h"
#include "platform/clock.h"

namespace zo::remote {

namespace fs = std::filesystem;

namespace {
// Gives an empty text when the time cannot be converted. strftime returns the length written, so
// the text ends there; the longest pattern used here gives 15 characters, well within the buffer.
std::string localText(int64_t seconds, const char* pattern) {
  std::tm tm{};
  if (!zo::clock::localTime(static_cast<std::time_t>(seconds), tm)) return {};
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, pattern, &tm));
}
}  // namespace

// row_ is built from camera_ and item_, so both must stay declared before it in the class. Its
// "h264" is only a first value, replaced by the real extension once the camera has opened its
// file.
DownloadController::DownloadController(Deps deps, DownloadView& view, std::shared_ptr<RemoteCamera> camera,
                                       OnlineVideoItem item)
    : deps_(std::move(deps)),
      view_(view),
      camera_(std::move(camera)),
      item_(std::move(item)),
      row_(camera_->uid(), localText(item_.startTime, "%Y%m%d"), localText(item_.startTime, "%H%M%S"),
           localText(item_.endTime, "%H%M%S"), item_.eventType == OnlineVideoItem::kAlarmType ? 1 : 2, "h264",
           true) {
  baseName_ = localText(item_.startTime, "%Y%m%d_%H%M%S");
  deviceFolder_ = zo::model::folderForUid(deps_.root + "/" + kDownloadFolderName, camera_->uid());
  dayFolder_ = deviceFolder_ + "/" + row_.dateStr;
  if (deps_.events) {
    downloads_ = deps_.events->onDownloadState([this](const auto& e) { onDownloadState(e); });
    connects_ = deps_.events->onConnectState([this](const auto& e) { onConnectState(e); });
    replies_ = deps_.events->onReply([this](const auto& e) { onReply(e); });
  }
}

DownloadController::~DownloadController() { *alive_ = false; }

bool DownloadController::open() {
  std::error_code ec;
  fs::create_directories(deviceFolder_, ec);
  view_.setFileName(item_.titleStr);
  view_.setFolder(dayFolder_ + "/");
  view_.setStartEnabled(true);
  return !ec;
}

void DownloadController::setState(const char* text) {
  stateText_ = text;
  view_.setState(text);
}

void DownloadController::start() {
  if (started_) return;  // the start button works once per dialog
  // Returning before started_ is set leaves the start button usable for another try after the
  // camera has logged in.
  if (camera_->connectState() != ZO_CONNECT_LOGGED_IN) {
    setState(text::kDownloadDropped);
    return;
  }
  std::error_code ec;
  fs::create_directories(dayFolder_, ec);
  if (ec) {
    fail(text::kDownloadFailed);
    return;
  }
  // A part file of this recording that a killed client left would make the camera's writer, which
  // never overwrites, refuse this download: it held nothing anyone can use, and goes.
  for (const auto& entry : fs::directory_iterator(dayFolder_, ec))
    if (!partExtension(entry.path().string()).empty()) fs::remove(entry.path(), ec);
  // Set before the request goes out, because onDownloadState and onReply ignore events while
  // started_ is false.
  started_ = canDownload_ = true;
  view_.setStartEnabled(false);
  // A hidden part file next to the final one: the end is one rename in the same folder.
  camera_->startDownload(OnlineVideoItem::getTimeDay(item_.startTime), dayFolder_ + "/", "." + baseName_);
  std::weak_ptr<bool> alive = alive_;
  deps_.scheduler->after(kStartWaitMs, [this, alive] {
    // Does nothing when the file was opened or the download already ended within the wait.
    if (auto a = alive.lock(); a && *a && awaitingFile()) fail(text::kDownloadFailed);
  });
}

void DownloadController::onReply(const zo::app::ReplyEvent& e) {
  // Once the part file is known, a reply no longer matters. While waiting, a 12-byte payload fails
  // the download, and a good 16-byte one changes nothing: the file report moves it on.
  if (e.uid != camera_->uid() || e.command != kStartCommand || !awaitingFile()) return;
  // Only a whole reply starts the camera's download; anything else is its refusal.
  if (e.size < 0 || e.status < 0 || e.payload.size() != size_t(kStartReplySize)) fail(text::kDownloadFailed);
}

void DownloadController::onDownloadState(const zo::app::DownloadStateEvent& e) {
  if (e.uid != camera_->uid() || !started_ || done_ || failed_) return;
  switch (e.state) {
    case ZO_DOWNLOAD_STARTED: {
      const std::string ext = partExtension(e.path);
      // A path that is not this download's part file is ignored, so the wait goes on and the
      // timeout can still end it.
      if (ext.empty()) return;
      partPath_ = e.path;
      row_.typeStr = ext;
      finalPath_.clear();
      view_.setFormat(ext);
      break;
    }
    case ZO_DOWNLOAD_PROGRESS: {
      setState(text::kDownloading);
      const int64_t total = e.total, current = e.current;
      if (total <= 0) {
        view_.setProgress(-1);
        break;
      }
      // Held below the total, so the bar is full only after the rename: 1000 of 1000 shows as
      // 0.999, and a negative count as 0.
      const int64_t shown = current < 0 ? 0 : current < total ? current : total - 1;
      view_.setProgress(double(shown) / double(total));
      break;
    }
    case ZO_DOWNLOAD_FINISHED:
      finish();
      break;
    default:
      // State values from ZO_DOWNLOAD_FAILED upward count as failures; other unhandled ones are
      // passed over.
      if (e.state >= ZO_DOWNLOAD_FAILED) fail(text::kDownloadFailed);
      break;
  }
}

// An end without a known part file is a failure, as there is nothing to rename. When the rename
// fails, fail() also deletes the part file.
void DownloadController::finish() {
  if (partPath_.empty()) {
    fail(text::kDownloadFailed);
    return;
  }
  const std::string target = dayFolder_ + "/" + baseName_ + "." + row_.typeStr;
  std::error_code ec;
  fs::rename(partPath_, target, ec);  // replaces an earlier download of the same recording at once
  if (ec) {
    fail(text::kDownloadFailed);
    return;
  }
  partPath_.clear();
  finalPath_ = target;
  done_ = true;
  // Without a store callback the row counts as listed, and the dialog closes itself as usual.
  const bool listed = !deps_.storeRowIfAbsent || deps_.storeRowIfAbsent(row_);
  view_.setCancelEnabled(false);
  view_.setProgress(1.0);
  if (!listed) {
    // The file stays; the dialog stays open with the reason, for the operator to read.
    setState(text::kDownloadedNotListed);
    return;
  }
  setState(text::kDownloaded);
  std::weak_ptr<bool> alive = alive_;
  deps_.scheduler->after(kCloseAfterDoneMs, [this, alive] {
    if (auto a = alive.lock(); a && *a) view_.close();
  });
}

void DownloadController::fail(const char* text) {
  failed_ = true;
  removePart();
  setState(text);
}

// For base name N in the day folder, ".N.h265" gives "h265". A bare ".N.", a second dot as in
// ".N.h265.tmp", or a further folder level gives an empty text.
std::string DownloadController::partExtension(const std::string& path) const {
  const std::string prefix = dayFolder_ + "/." + baseName_ + ".";
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return {};
  const std::string ext = path.substr(prefix.size());
  return ext.find('/') == std::string::npos && ext.find('.') == std::string::npos ? ext : std::string();
}

void DownloadController::removePart() {
  if (partPath_.empty()) return;
  std::error_code ec;
  fs::remove(partPath_, ec);
  partPath_.clear();
}

void DownloadController::onConnectState(const zo::app::ConnectStateEvent& e) {
  if (e.uid != camera_->uid()) return;
  if (e.state == ZO_CONNECT_LOGGED_IN) {
    canDownload_ = true;
  } else if (e.state == ZO_CONNECT_DISCONNECTED || e.state == ZO_CONNECT_STREAM_LOST) {
    canDownload_ = false;
    // A drop during the copy ends it and removes the part file; before the start or after
    // completion only the state text changes.
    if (started_ && !done_)
      fail(text::kDownloadDropped);
    else
      setState(text::kDownloadDropped);
  }
}

void DownloadController::closed() {
  // Subscriptions end first, so no later event can touch partPath_ or the view while the dialog
  // closes.
  downloads_.reset();
  connects_.reset();
  replies_.reset();
  // The camera may still be opening or writing the part file: it goes once the download stopped.
  std::vector<std::string> parts;
  if (!done_) {
    if (!partPath_.empty()) parts.push_back(partPath_);
    // The camera may have opened a file whose report has not arrived, so the hidden name is tried
    // with each of these extensions; removing an absent file does no harm.
    for (const char* ext : {"h264", "h265", "mp4", "avi"})
      parts.push_back(dayFolder_ + "/." + baseName_ + "." + ext);
  }
  partPath_.clear();
  // The job carries its own copy of the paths and nothing of this object, so it may run after the
  // controller is gone.
  camera_->stopDownload([parts] {
    std::error_code ec;
    for (const auto& p : parts) fs::remove(p, ec);
  });
  // A camera that stayed logged in is left alone.
  if (camera_->connectState() != ZO_CONNECT_LOGGED_IN) {
    std::shared_ptr<RemoteCamera> camera = camera_;
    // Only the camera is captured, so the reconnect still happens after the dialog is destroyed.
    deps_.scheduler->after(kReconnectDelayMs, [camera] { camera->connect(); });
  }
}

}  // namespace zo::remote
