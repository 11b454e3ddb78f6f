#include "app/playback/core/remote/RemoteSnapshot.h"

#include "app/liveview/core/recording/RecordingFiles.h"
#include "app/model/UidFolder.h"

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

}  // namespace zo::remote
