#include "app/playback/core/remote/RemoteSnapshot.h"

#include <sys/stat.h>

#include <ctime>

#include "app/model/UidFolder.h"

namespace zo::remote {

std::string snapshotDayFolder(const std::string& appPictures, const std::string& uid,
                              const std::string& day) {
  return zo::model::folderForUid(appPictures + "/" + kSnapshotFolderName, uid) + "/" + day;
}

std::string freeSnapshotName(const std::string& folder, int64_t nowSeconds, int tries) {
  const std::time_t t = static_cast<std::time_t>(nowSeconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return {};
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
  const std::string base = folder + "/PIC_" + stamp;
  for (int k = 0; k < tries; ++k) {
    const std::string path = k == 0 ? base + ".png" : base + "_" + std::to_string(k) + ".png";
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return path;
  }
  return {};
}

}  // namespace zo::remote
