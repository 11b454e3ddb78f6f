/*
 * Names and stores a snapshot: saveSnapshot makes the day folder, freeSnapshotName picks an unused
 * name in it, and the caller's function writes the picture. An empty string reports failure at any
 * step.
 */
#include "app/playback/core/remote/RemoteSnapshot.h"

#include "app/liveview/core/recording/RecordingFiles.h"
#include "app/model/UidFolder.h"
#include "platform/folders.h"
#include "sdk/control/ZoCamera.h"

namespace zo::remote {

std::string snapshotDayFolder(const std::string& appPictures, const std::string& uid,
                              const std::string& day) {
  return zo::model::folderForUid(appPictures + "/" + kSnapshotFolderName, uid) + "/" + day;
}

std::string freeSnapshotName(const std::string& folder, int64_t nowSeconds, int tries) {
  const std::string stamp = zo::liveview::recfiles::stampText(nowSeconds);
  if (stamp.empty()) return {};
  return zo::liveview::recfiles::freeNumberedPath(folder + "/PIC_" + stamp, ".png", tries);
}

std::string saveSnapshot(const ZoRgbImage* picture, const std::string& appPictures, const std::string& uid,
                         const std::string& day, int64_t nowSeconds,
                         const std::function<bool(const ZoRgbImage&, const std::string&)>& write) {
  // Tested before the folder is made, so a missing or partial picture leaves no empty day folder
  // behind.
  if (!picture || !picture->isWhole()) return {};
  const std::string folder = snapshotDayFolder(appPictures, uid, day);
  if (!zo::folders::makePath(folder)) return {};
  const std::string path = freeSnapshotName(folder, nowSeconds);
  // The && keeps write from being called with an empty path when no name was free.
  return !path.empty() && write(*picture, path) ? path : std::string();
}

}  // namespace zo::remote
