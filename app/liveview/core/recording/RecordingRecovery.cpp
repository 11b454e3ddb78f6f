// Recordings a crash or a full disk cut short: the recorder keeps a journal beside the part file it
// writes, from which the file is finished after a failure, or at the next start, off the main
// thread; then also the recordings a crash left in place without their rows get them.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "app/liveview/core/recording/RecordingFiles.h"
#include "app/liveview/core/recording/RecordingManager.h"
#include "app/model/UidFolder.h"
#include "platform/clock.h"
#include "platform/scheduler.h"
#include "sdk/data/zo_rec_mp4old.h"

namespace zo::liveview {

namespace {

std::string why(int rc) {
  switch (rc) {
    case MP4_ERR_OPEN:
      return "no journal";
    case MP4_ERR_FORMAT:
      return "not a recording this client began and never ended";
    case MP4_ERR_END:
      return "no whole picture in it";
    case MP4_ERR_NOMEM:
      return "out of memory";
    default:
      return "it cannot be written";
  }
}

// Whether a file is a whole recording (an MP4 with video), with the length of its video. A part file
// is one when the recorder had ended it and the crash came before its rename into place.
bool wholeRecording(const std::string& path, uint32_t* durationMs) {
  Mp4Reader* reader = nullptr;
  if (MP4_CreateReader(&reader, path.c_str()) != MP4_OK) return false;
  Mp4ReaderInfo info;
  const bool whole = MP4_GetReaderInfo(reader, &info) == MP4_OK && info.videoSampleCount > 0;
  MP4_DestroyReader(reader);
  if (whole) *durationMs = info.durationMs;
  return whole;
}

// Finishes a part file its recorder never ended, from the journal beside it, or takes it as it is
// where the recorder had ended it; the journal goes once the file is whole. MP4_OK with the length
// of its video, else MP4_RecoverFile's result.
int finishPart(const std::string& part, uint32_t* durationMs) {
  const std::string journal = part + MP4_JOURNAL_SUFFIX;
  int rc = MP4_RecoverFile(part.c_str(), journal.c_str(), durationMs);
  if ((rc == MP4_ERR_OPEN || rc == MP4_ERR_FORMAT) && wholeRecording(part, durationMs)) {
    ::unlink(journal.c_str());
    rc = MP4_OK;
  }
  return rc;
}

// Finishing failed for want of room or memory, not for what the files hold: worth another try.
bool worthAnotherTry(int rc) { return rc == MP4_ERR_WRITE || rc == MP4_ERR_SEEK || rc == MP4_ERR_NOMEM; }

// The end time of a segment stamped `stamp` that lasted `durationMs`: a segment never runs past
// its day's end.
std::string endTextFor(int64_t stamp, uint32_t durationMs, const char* dayEndText) {
  const int64_t end = stamp + durationMs / 1000;
  return end >= recfiles::nextMidnight(stamp) ? dayEndText : recfiles::timeText(end);
}

std::string secondsText(uint32_t durationMs) { return std::to_string(durationMs / 1000) + " s"; }

}  // namespace

// A step of the recovery: a line to log or, with a row, a file in place whose row the main queue
// adds, and what the file is (for the line that says so).
struct RecordingManager::RecoveryStep {
  std::string said;
  std::optional<zo::app::RecordingRow> row;
  std::string path;
  uint32_t durationMs = 0;
};

struct RecordingManager::Recovered {
  std::vector<RecoveryStep> steps;  // in the order they were done
  // Finished recordings of earlier runs (those put in place by this recovery not counted): the
  // main queue looks up their rows.
  std::vector<recfiles::SegmentFile> finished;
};

void RecordingManager::recoverLeftovers() {
  // Every segment this run starts is stamped from now on (the clock set back meanwhile aside).
  const int64_t before = recfiles::floorSeconds(s_.clock->wallMs());
  zo::Scheduler* main = s_.scheduler;
  std::weak_ptr<RecordingManager> weak = weak_from_this();
  ++savesRunning_;  // a quit waits for the rows of what it puts in place
  s_.background([main, weak, root = s_.recordingsRoot, own = ownParts_, before] {
    auto found = std::make_shared<const Recovered>(finishLeftovers(root, *own, before));
    main->post([weak, found] {
      if (auto self = weak.lock()) self->recovered(*found);
    });
  });
}

RecordingManager::Recovered RecordingManager::finishLeftovers(const std::string& root,
                                                              const recfiles::OwnParts& own, int64_t before) {
  namespace fs = std::filesystem;
  Recovered out;
  auto log = [&out](std::string line) { out.steps.push_back({std::move(line), std::nullopt, {}, 0}); };
  std::vector<std::string> orphans;
  const std::vector<std::string> parts = recfiles::leftoverPartFiles(root, &orphans);
  // A journal is of use only with its part file (one of this run's may be on its way to its place).
  for (const std::string& journal : orphans) {
    if (own.has(journal.substr(0, journal.size() - std::strlen(MP4_JOURNAL_SUFFIX)))) continue;
    ::unlink(journal.c_str());
    log("recording: a journal whose part file is gone was removed: " + journal);
  }
  std::set<std::string> placedPaths;
  for (const std::string& part : parts) {
    if (own.has(part)) continue;  // a recording of this run's
    const int64_t stamp = recfiles::segmentStamp(recfiles::segmentPathForPart(part));
    // <root>/<uid folder>/<day>/.<stamp>.mp4.part: the folder of an ordinary UID is the UID.
    const std::string uid = fs::path(part).parent_path().parent_path().filename().string();
    if (stamp < 0 || zo::model::folderNameForUid(uid) != uid) {
      log("recording: part file left by an earlier run, not indexed (not a recording's name): " + part);
      continue;
    }
    uint32_t durationMs = 0;
    const int rc = finishPart(part, &durationMs);
    if (rc != MP4_OK) {
      log("recording: part file left by an earlier run, not indexed (" + why(rc) + "): " + part);
      continue;
    }
    const int64_t placed = recfiles::placeSegment(root, uid, part, stamp);
    if (placed < 0) {
      log("recording: part file left by an earlier run was finished but cannot be put in place: " + part +
          ": " + std::strerror(errno));
      continue;
    }
    const std::string path = recfiles::segmentPath(root, uid, placed);
    placedPaths.insert(path);
    out.steps.push_back({"part file left by an earlier run finished",
                         indexRow(uid, placed, endTextFor(placed, durationMs, kDayEndText)), path,
                         durationMs});
  }
  for (auto& f : recfiles::segmentFiles(root, before))
    if (!placedPaths.count(f.path)) out.finished.push_back(std::move(f));
  return out;
}

void RecordingManager::recovered(const Recovered& r) {
  ownParts_.reset();  // the leftovers have been looked for
  for (const RecoveryStep& step : r.steps) indexStep(step);
  if (!indexUnindexed(r)) recoveryDone();
}

void RecordingManager::recoveryDone() {
  --savesRunning_;
  answerWhenSaved();
}

void RecordingManager::indexStep(const RecoveryStep& step) {
  if (!step.row) return logLine(step.said);
  const bool indexed = indexRowOfKeptFile(*step.row);
  logLine("recording: " + step.said + (indexed ? " and indexed: " : ", not indexed: ") + step.path + " (" +
          secondsText(step.durationMs) + ")");
}

bool RecordingManager::hasRow(const recfiles::SegmentFile& f,
                              std::map<std::string, std::set<std::string>>* keys) {
  const std::string day = recfiles::dayText(f.stamp);
  const std::string key = day + recfiles::timeText(f.stamp);
  std::map<std::string, std::set<std::string>> fresh;
  if (!keys) keys = &fresh;
  auto it = keys->find(f.uid + "/" + day);
  if (it == keys->end()) {
    it = keys->emplace(f.uid + "/" + day, std::set<std::string>()).first;
    for (const auto& row : s_.index->rowsOf(f.uid, day, false)) it->second.insert(row.dayAndStart);
  }
  return it->second.count(key) > 0;
}

bool RecordingManager::indexUnindexed(const Recovered& r) {
  if (!s_.index || r.finished.empty()) return false;
  auto unindexed = std::make_shared<Recovered>();
  std::map<std::string, std::set<std::string>> keys;  // the rows' keys by UID and day, each read once
  for (const auto& f : r.finished)
    if (!hasRow(f, &keys)) unindexed->finished.push_back(f);
  if (unindexed->finished.empty()) return false;
  zo::Scheduler* main = s_.scheduler;
  std::weak_ptr<RecordingManager> weak = weak_from_this();
  s_.background([main, weak, unindexed] {
    auto read = std::make_shared<const Recovered>(readUnindexed(*unindexed));
    main->post([weak, read] {
      auto self = weak.lock();
      if (!self) return;
      for (size_t k = 0; k < read->steps.size(); ++k) {
        // A row added meanwhile (by hand, by another window) is not added twice.
        if (read->steps[k].row && self->hasRow(read->finished[k], nullptr)) continue;
        self->indexStep(read->steps[k]);
      }
      self->recoveryDone();
    });
  });
  return true;
}

RecordingManager::Recovered RecordingManager::readUnindexed(const Recovered& found) {
  Recovered out;
  out.finished = found.finished;
  for (const auto& f : found.finished) {
    uint32_t durationMs = 0;
    if (wholeRecording(f.path, &durationMs))
      out.steps.push_back({"a recording an earlier run put in place without its row was read",
                           indexRow(f.uid, f.stamp, endTextFor(f.stamp, durationMs, kDayEndText)), f.path,
                           durationMs});
    else
      out.steps.push_back({"recording: a recording without its row cannot be read, left as it is: " + f.path,
                           std::nullopt,
                           {},
                           0});
  }
  return out;
}

RecordingManager::FailedPart RecordingManager::keepWhatIsWhole(const std::string& root,
                                                               const std::string& uid,
                                                               const std::string& part, int64_t stamp) {
  FailedPart out;
  uint32_t durationMs = 0;
  const int rc = finishPart(part, &durationMs);
  if (rc == MP4_OK) {
    const int64_t placed = recfiles::placeSegment(root, uid, part, stamp);
    if (placed >= 0) {
      out.row = indexRow(uid, placed, endTextFor(placed, durationMs, kDayEndText));
      out.log = "recording: what the failed recording wrote was finished and indexed: " +
                recfiles::segmentPath(root, uid, placed) + " (" + secondsText(durationMs) + ")";
      return out;
    }
    // Whole, but it cannot go in place now: the next start tries again.
    out.log = "recording: what the failed recording wrote was finished but cannot be put in place: " + part +
              ": " + std::strerror(errno);
  } else if (worthAnotherTry(rc)) {
    out.log = "recording: what the failed recording wrote is kept to be finished at the next start (" +
              why(rc) + "): " + part;
  } else {
    ::unlink(part.c_str());
    ::unlink((part + MP4_JOURNAL_SUFFIX).c_str());
    out.log = "recording: the failed recording left nothing whole (" + why(rc) + "): " + part;
  }
  return out;
}

}  // namespace zo::liveview
