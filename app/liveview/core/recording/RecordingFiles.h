// Names, folders and file moves of live recordings and snapshots. Every date text of a segment
// comes from one stamp (local time): the day folder, the file name and the index row, so local
// playback finds a file's row by the stamp in its name. The running segment is written as a hidden
// part file in its day folder, on the recordings' own file system, and renamed into place when it
// is saved; a rename never replaces a file.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace zo::liveview::recfiles {

// Local-time texts of `seconds` since 1970: "yyyyMMdd", "HHmmss", "yyyyMMdd_HHmmss".
// Whole seconds of a time in milliseconds since 1970, rounded down (also before 1970).
int64_t floorSeconds(int64_t ms);
std::string dayText(int64_t seconds);
std::string timeText(int64_t seconds);
std::string stampText(int64_t seconds);
// The local midnight that ends the day holding `seconds`, in seconds since 1970 (the next day's
// 00:00:00; a day of a daylight-saving change has its real length).
int64_t nextMidnight(int64_t seconds);
// The "HHmmss" end of a recording stamped `start` that lasted `seconds`: the start's time of day
// plus the length, so that end minus start is the length whatever the wall clock did meanwhile
// (set back, set forward, an hour repeated or skipped by a daylight-saving change); `dayEndText`
// when that passes the end of the start's day, except for a start in the day's last second, whose
// end is then the next day's time of day (23:59:59 for 1 s: "000000").
std::string endTimeText(int64_t start, int64_t seconds, const char* dayEndText);

// <root>/<uid as one folder name>/<day of `seconds`>
std::string dayFolder(const std::string& root, const std::string& uid, int64_t seconds);
// The final file of a segment stamped `seconds`, and the part file it is written to meanwhile.
std::string segmentPath(const std::string& root, const std::string& uid, int64_t seconds);
std::string partPathFor(const std::string& segmentPath);

// The first stamp from `seconds` on whose segment file and part file are both free (a taken name
// moves on to the next second; at most `tries` seconds on, else -1).
int64_t freeSegmentStamp(const std::string& root, const std::string& uid, int64_t seconds, int tries = 3600);

// `base` + `ext`, or `base` + "_1" + `ext`, "_2" …: the first name nothing (not even a dangling
// link) takes; empty after `tries` names.
std::string freeNumberedPath(const std::string& base, const std::string& ext, int tries);

// <root>/<uid>/<day>/<prefix><yyyyMMdd_HHmmss>.png, or with "_1", "_2" … before ".png" when that
// name is taken (at most `tries` names, else empty). The live view's prefix is "SnapAt_", local
// playback's "PIC_".
std::string freeSnapshotPath(const std::string& root, const std::string& uid, int64_t seconds,
                             int tries = 1000, const std::string& prefix = "SnapAt_");

// The size of `path` in bytes; 0 when it is missing or not a regular file.
int64_t fileSize(const std::string& path);
// Renames `from` to `to` only when `to` does not exist (atomic where the file system can; never
// replaces). False with errno set when it cannot.
bool renameNoReplace(const std::string& from, const std::string& to);

// Moves the finished part file `part` into place as the segment of `uid` stamped `stamp` or, where
// that name is taken, as the first free second after it (making its day folder as needed; a
// stamp moves on at most an hour). The stamp it took, or -1 with errno set.
int64_t placeSegment(const std::string& root, const std::string& uid, const std::string& part, int64_t stamp);

// The segment file a part file becomes (<folder>/.<name>.part -> <folder>/<name>), and the stamp
// its name carries (<yyyyMMdd_HHmmss>.mp4, local time); empty and -1 for other names.
std::string segmentPathForPart(const std::string& part);
int64_t segmentStamp(const std::string& segmentPath);

// Part files left in `root` (<root>/<uid>/<day>/.<name>.part) by a recording that never ended:
// a crash or a power loss. With `orphanJournals`, also the journals (<part>.journal) whose part
// file is gone (deleted by hand).
std::vector<std::string> leftoverPartFiles(const std::string& root,
                                           std::vector<std::string>* orphanJournals = nullptr);

// Finished recordings in `root` (<root>/<uid>/<yyyyMMdd>/<yyyyMMdd_HHmmss>.mp4) stamped before
// `before`: only regular files whose name is a segment's own, in the day folder of their stamp,
// below a folder that is a UID as it is. In name order.
struct SegmentFile {
  std::string uid;
  int64_t stamp = 0;
  std::string path;
};
std::vector<SegmentFile> segmentFiles(const std::string& root, int64_t before);

// The part files of the recordings this run started: the main thread adds each before its recorder
// makes it; the start's recovery, on the background, leaves them alone.
class OwnParts {
 public:
  void add(const std::string& part) {
    std::lock_guard lock(mutex_);
    parts_.insert(part);
  }
  bool has(const std::string& part) const {
    std::lock_guard lock(mutex_);
    return parts_.count(part) > 0;
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> parts_;  // guarded by mutex_
};

}  // namespace zo::liveview::recfiles
