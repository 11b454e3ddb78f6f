#include "app/playback/core/remote/RemoteSnapshot.h"

#include <sys/stat.h>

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
  const std::string base = folder + "/PIC_" + stamp;
  for (int k = 0; k < tries; ++k) {
    const std::string path = k == 0 ? base + ".png" : base + "_" + std::to_string(k) + ".png";
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return path;
  }
  return {};
}

}  // namespace zo::remote
