/*
 * Names, places and finds recording files, laid out as root, UID folder, local day and time stamp.
 * A recording is written under a hidden part name beside its final one; placeSegment() then gives
 * it the final name without replacing a file, moving to a later second if the name is taken. The
 * scans read the same layout back, so the name builders and the parsers must change together.
 * Times are whole seconds, shown in local time.
 */
#include "app/liveview/core/recording/RecordingFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <utility>

#include "app/model/UidFolder.h"
#include "platform/clock.h"
#include "platform/folders.h"

namespace zo::liveview::recfiles {

namespace {

std::tm local(int64_t seconds) {
  std::tm tm{};
  zo::clock::localTime(static_cast<std::time_t>(seconds), tm);
  return tm;
}

// "<folder>/<name>" as its folder ("." for a bare name) and name.
std::pair<std::string, std::string> folderAndName(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

bool exists(const std::string& path) {
  // lstat does not follow links, so a dangling link also counts as a taken name.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

// Rounds down below zero as well: -1 ms gives -1, where plain division would give 0, and -1000 ms
// also gives -1.
int64_t floorSeconds(int64_t ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); }

std::string dayText(int64_t seconds) {
  std::tm tm = local(seconds);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

std::string timeText(int64_t seconds) {
  std::tm tm = local(seconds);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string stampText(int64_t seconds) { return dayText(seconds) + "_" + timeText(seconds); }

int64_t nextMidnight(int64_t seconds) {
  std::tm tm = local(seconds);
  // May give day 32 or so; makeLocalTime is relied on to carry it into the next month. The -1
  // below leaves summer time to be worked out for the new date, as a local day can be 23 or 25
  // hours long.
  tm.tm_mday += 1;
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;
  const std::time_t t = zo::clock::makeLocalTime(tm);
  // If the conversion fails, a day of 24 hours is assumed.
  return t == -1 ? seconds + 86400 : static_cast<int64_t>(t);
}

std::string endTimeText(int64_t start, int64_t seconds, const char* dayEndText) {
  const std::tm tm = local(start);
  const int64_t from = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  int64_t end = from + std::max<int64_t>(seconds, 0);
  if (end >= 86400) {
    // A start at 23:59:50 with 20 s reaches 86410 and gets the day-end text. A start at 23:59:59
    // with 5 s goes on to give 86404 - 86400 = 4, "000004".
    if (from < 86399) return dayEndText;
    // A recording from the day's last second: the day's end is its own start, a row with no
    // length. Its end is the next day's time of day instead, which local playback measures across
    // midnight (never back at the start itself).
    end = std::min<int64_t>(end - 86400, 86398);
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d", int(end / 3600), int(end / 60 % 60), int(end % 60));
  return buf;
}

std::string dayFolder(const std::string& root, const std::string& uid, int64_t seconds) {
  return zo::model::folderForUid(root, uid) + "/" + dayText(seconds);
}

std::string segmentPath(const std::string& root, const std::string& uid, int64_t seconds) {
  return dayFolder(root, uid, seconds) + "/" + stampText(seconds) + ".mp4";
}

std::string partPathFor(const std::string& segment) {
  const auto [folder, name] = folderAndName(segment);
  // Stays in the segment's own folder, so the later rename never crosses a file system: "d/x.mp4"
  // becomes "d/.x.mp4.part".
  return folder + "/." + name + ".part";
}

int64_t freeSegmentStamp(const std::string& root, const std::string& uid, int64_t seconds, int tries) {
  for (int k = 0; k < tries; ++k) {
    // The stamp moves on by a second per try, so the day folder can change at midnight. Both the
    // final and the part name must be free, as a part file means another recording holds that
    // stamp.
    const std::string path = segmentPath(root, uid, seconds + k);
    if (!exists(path) && !exists(partPathFor(path))) return seconds + k;
  }
  return -1;
}

std::string freeNumberedPath(const std::string& base, const std::string& ext, int tries) {
  for (int k = 0; k < tries; ++k) {
    // The first try has no number, the next ones get "_1", "_2" and so on; when the tries run out
    // the result is empty.
    const std::string path = k == 0 ? base + ext : base + "_" + std::to_string(k) + ext;
    if (!exists(path)) return path;
  }
  return {};
}

std::string freeSnapshotPath(const std::string& root, const std::string& uid, int64_t seconds, int tries,
                             const std::string& prefix) {
  return freeNumberedPath(dayFolder(root, uid, seconds) + "/" + prefix + stampText(seconds), ".png", tries);
}

int64_t fileSize(const std::string& path) {
  struct stat st {};
  // A missing file, a folder and an empty file all give 0, so callers can't tell them apart.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}

bool renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Just these two errors mean the flag is unsupported. Others, such as EEXIST, stay in errno for
  // placeSegment() to read.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link never replaces either; then the part name goes.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

// Returns the stamp actually used, which can be later than the one asked for, or -1, in which case
// the part file keeps its name.
int64_t placeSegment(const std::string& root, const std::string& uid, const std::string& part,
                     int64_t stamp) {
  if (renameNoReplace(part, segmentPath(root, uid, stamp))) return stamp;
  // errno here is the one left by the rename that just failed, so no call that may change it
  // belongs between the two. EEXIST means the name was taken after it was looked up, and a later
  // stamp is tried; any other error ends the loop.
  for (int k = 0; errno == EEXIST && k < 3600; ++k) {
    stamp = freeSegmentStamp(root, uid, stamp + 1);
    if (stamp < 0) break;
    // A later stamp can fall on the next day, whose folder may not exist yet.
    if (!zo::folders::makePath(dayFolder(root, uid, stamp))) return -1;
    if (renameNoReplace(part, segmentPath(root, uid, stamp))) return stamp;
  }
  return -1;
}

std::string segmentPathForPart(const std::string& part) {
  const auto [folder, name] = folderAndName(part);
  constexpr std::string_view kSuffix = ".part";
  // Undoes partPathFor(). At least one character must remain between the leading dot and the
  // suffix, otherwise the result is empty.
  if (name.size() <= 1 + kSuffix.size() || name[0] != '.' || !name.ends_with(kSuffix)) return {};
  return folder + "/" + name.substr(1, name.size() - 1 - kSuffix.size());
}

int64_t segmentStamp(const std::string& segment) {
  const std::string name = folderAndName(segment).second;
  std::tm tm{};
  // yyyyMMdd_HHmmss.mp4
  if (name.size() != 19 || !name.ends_with(".mp4") ||
      std::sscanf(name.c_str(), "%4d%2d%2d_%2d%2d%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec) != 6)
    return -1;
  // std::tm counts years from 1900 and months from 0.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  const std::time_t t = zo::clock::makeLocalTime(tm);
  // Only a name that is its own time's name: no other characters, and no 31st of February.
  if (t == -1 || stampText(static_cast<int64_t>(t)) != name.substr(0, 15)) return -1;
  return static_cast<int64_t>(t);
}

std::vector<std::string> leftoverPartFiles(const std::string& root,
                                           std::vector<std::string>* orphanJournals) {
  namespace fs = std::filesystem;
  std::vector<std::string> found, journals;
  // With an error code, a folder that can't be opened yields an empty range, so a missing root
  // gives an empty result.
  std::error_code ec;
  // <root>/<uid>/<day>/.<name>.part, no deeper: nothing else under the root is looked at.
  for (const auto& uidDir : fs::directory_iterator(root, ec)) {
    if (!uidDir.is_directory(ec)) continue;
    for (const auto& day : fs::directory_iterator(uidDir.path(), ec)) {
      if (!day.is_directory(ec)) continue;
      for (const auto& f : fs::directory_iterator(day.path(), ec)) {
        const std::string name = f.path().filename().string();
        if (name.size() <= 6 || name[0] != '.' || !f.is_regular_file(ec)) continue;
        if (name.ends_with(".part"))
          found.push_back(f.path().string());
        else if (name.ends_with(".part.journal"))
          journals.push_back(f.path().string());
      }
    }
  }
  // Must come before the binary search below, which needs sorted paths.
  std::sort(found.begin(), found.end());
  if (orphanJournals) {
    for (const std::string& j : journals) {
      // A journal is an orphan when the part file it is named after was not found:
      // "d/.x.mp4.part.journal" needs "d/.x.mp4.part".
      const std::string part = j.substr(0, j.size() - std::string_view(".journal").size());
      if (!std::binary_search(found.begin(), found.end(), part)) orphanJournals->push_back(j);
    }
    std::sort(orphanJournals->begin(), orphanJournals->end());
  }
  return found;
}

std::vector<SegmentFile> segmentFiles(const std::string& root, int64_t before) {
  namespace fs = std::filesystem;
  std::vector<SegmentFile> found;
  std::error_code ec;
  // <root>/<uid>/<day>/<yyyyMMdd_HHmmss>.mp4, no deeper: nothing else under the root is looked at.
  for (const auto& uidDir : fs::directory_iterator(root, ec)) {
    const std::string uid = uidDir.path().filename().string();
    // Skips a folder whose name is not what folderNameForUid() makes of it, as the name is
    // returned as the UID.
    if (!uidDir.is_directory(ec) || zo::model::folderNameForUid(uid) != uid) continue;
    for (const auto& day : fs::directory_iterator(uidDir.path(), ec)) {
      if (!day.is_directory(ec)) continue;
      const std::string dayName = day.path().filename().string();
      for (const auto& f : fs::directory_iterator(day.path(), ec)) {
        const std::string path = f.path().string();
        const int64_t stamp = segmentStamp(path);
        // `before` itself is excluded. The file must also lie in the folder of its own day, so a
        // segment moved elsewhere is not listed.
        if (stamp < 0 || stamp >= before || !f.is_regular_file(ec) || f.is_symlink(ec) ||
            dayText(stamp) != dayName)
          continue;
        found.push_back({uid, stamp, path});
      }
    }
  }
  // Sorting by path keeps each UID's files together and, as the stamps have fixed width, in order
  // of time.
  std::sort(found.begin(), found.end(),
            [](const SegmentFile& a, const SegmentFile& b) { return a.path < b.path; });
  return found;
}

}  // namespace zo::liveview::recfiles
