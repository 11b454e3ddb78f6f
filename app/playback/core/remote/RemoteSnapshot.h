// Where a snapshot of the playing recording goes: <pictures>/<application>/
// "Folder_TakePhoto_OnlineVideo"/<device folder>/<day chosen in the search bar>/PIC_<now>.png, with
// "_1", "_2" … before ".png" when that name is taken, so two snapshots in one second never
// overwrite each other. The file holds JPEG data despite its name, as the other pages' snapshots.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct ZoRgbImage;

namespace zo::remote {

constexpr const char* kSnapshotFolderName = "Folder_TakePhoto_OnlineVideo";

// The day folder of a snapshot, under `appPictures` (<pictures>/<application>); `day` is
// "yyyyMMdd". Not made here.
std::string snapshotDayFolder(const std::string& appPictures, const std::string& uid, const std::string& day);

// The first free name in `folder` for a snapshot taken at `nowSeconds` (local time in the name);
// empty when `tries` names are all taken.
std::string freeSnapshotName(const std::string& folder, int64_t nowSeconds, int tries = 1000);

// Writes `picture` (may be null: nothing decoded yet) as the snapshot of `day` taken at
// `nowSeconds`, making its day folder, through `write`. The file's path, or empty when there is no
// whole picture, the folder cannot be made, every name is taken or the write fails.
std::string saveSnapshot(const ZoRgbImage* picture, const std::string& appPictures, const std::string& uid,
                         const std::string& day, int64_t nowSeconds,
                         const std::function<bool(const ZoRgbImage&, const std::string&)>& write);

}  // namespace zo::remote
