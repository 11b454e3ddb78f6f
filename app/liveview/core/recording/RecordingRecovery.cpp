// Recordings a crash or a full disk cut short: the recorder keeps a journal beside the part file it
// writes, from which the file is finished after a failure, or at the next start, off the main
// thread; then also the recordings a crash left in place without their rows get them.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>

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

std::string secondsText(uint32_t durationMs) { return std::to_string(durationMs / 1000) + " s"; }

}  // namespace

// A step of the recovery: a line to log or, with a row, a file in place whose row the main queue
// adds, and what the file is (for the line that says so).
struct RecordingManager::RecoveryStep {
  std::string said;
  std::optional<zo::app::RecordingRow> row;
  std::string path;
  uint32_t durationMs = 0;
  std::optional<bool> indexed;  // whether the background added the row (none: it did not try)
};

struct RecordingManager::Recovered {
  std::vector<RecoveryStep> steps;  // in the order they were done
  // Finished recordings of earlier runs (those put in place by this recovery not counted) that
  // the index had no row of, and what reading each one gave (`unindexedSteps[k]` is of
  // `unindexed[k]` until indexUnindexed leaves out those whose row came meanwhile).
  std::vector<recfiles::SegmentFile> unindexed;
  std::vector<RecoveryStep> unindexedSteps;
};

namespace {

// "uid/yyyyMMddHHmmss": a live recording's row as the start compares it with a file.
std::string rowKey(const std::string& uid, const std::string& dayAndStart) { return uid + "/" + dayAndStart; }
std::string rowKey(const recfiles::SegmentFile& f) {
  return rowKey(f.uid, recfiles::dayText(f.stamp) + recfiles::timeText(f.stamp));
}

// The keys of every live recording's row, in one read of the index however large it is.
std::unordered_set<std::string> liveRowKeys(zo::app::RecordingsIndex& index) {
  std::unordered_set<std::string> keys;
  for (const auto& [uid, dayAndStart] : index.keysOf(false)) keys.insert(rowKey(uid, dayAndStart));
  return keys;
}

}  // namespace

void RecordingManager::recoverLeftovers() {
  // Every segment this run starts is stamped from now on (the clock set back meanwhile aside).
  const int64_t before = recfiles::floorSeconds(s_.clock->wallMs());
  zo::Scheduler* main = s_.scheduler;
  std::weak_ptr<RecordingManager> weak = weak_from_this();
  ++savesRunning_;  // a quit waits for the rows of what it puts in place
  // The folder and the index are both read here, off the main thread: a year of recordings is tens
  // of thousands of files and rows, of which the main queue gets only those without a row.
  s_.background([main, weak, root = s_.recordingsRoot, own = ownParts_, before, index = s_.index] {
    auto found = std::make_shared<const Recovered>(finishLeftovers(root, *own, before, index));
    main->post([weak, found] {
      if (auto self = weak.lock()) self->recovered(*found);
    });
  });
}

RecordingManager::Recovered RecordingManager::finishLeftovers(const std::string& root,
                                                              const recfiles::OwnParts& own, int64_t before,
                                                              zo::app::RecordingsIndex* index) {
  namespace fs = std::filesystem;
  Recovered out;
  auto log = [&out](std::string line) {
    out.steps.push_back({std::move(line), std::nullopt, {}, 0, std::nullopt});
  };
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
                         indexRow(uid, placed, recfiles::endTimeText(placed, durationMs / 1000, kDayEndText)),
                         path, durationMs, std::nullopt});
  }
  std::vector<recfiles::SegmentFile> finished = recfiles::segmentFiles(root, before);
  if (!index || finished.empty()) return out;
  const std::unordered_set<std::string> keys = liveRowKeys(*index);
  for (auto& f : finished)
    if (!placedPaths.count(f.path) && !keys.count(rowKey(f))) out.unindexed.push_back(std::move(f));
  readUnindexed(out);
  indexUnindexed(out, *index);
  return out;
}

void RecordingManager::recovered(const Recovered& r) {
  ownParts_.reset();  // the leftovers have been looked for
  for (const RecoveryStep& step : r.steps) indexStep(step);
  for (const RecoveryStep& step : r.unindexedSteps) indexStep(step);
  --savesRunning_;
  answerWhenSaved();
}

void RecordingManager::indexStep(const RecoveryStep& step) {
  if (!step.row) return logLine(step.said);
  if (step.indexed && !*step.indexed) indexRefused(*step.row);
  const bool indexed = step.indexed ? *step.indexed : indexRowOfKeptFile(*step.row);
  logLine("recording: " + step.said + (indexed ? " and indexed: " : ", not indexed: ") + step.path + " (" +
          secondsText(step.durationMs) + ")");
}

void RecordingManager::indexUnindexed(Recovered& found, zo::app::RecordingsIndex& index) {
  const auto readable = [](const RecoveryStep& step) { return step.row.has_value(); };
  if (std::none_of(found.unindexedSteps.begin(), found.unindexedSteps.end(), readable)) return;
  // A row added meanwhile (by hand, by another window) is not added twice.
  const std::unordered_set<std::string> keys = liveRowKeys(index);
  std::vector<RecoveryStep> steps;
  std::vector<zo::app::RecordingRow> rows;
  for (size_t k = 0; k < found.unindexedSteps.size(); ++k) {
    RecoveryStep& step = found.unindexedSteps[k];
    if (step.row && keys.count(rowKey(found.unindexed[k]))) continue;
    if (step.row) rows.push_back(*step.row);
    steps.push_back(std::move(step));
  }
  const std::vector<bool> added = index.insertAll(rows);
  size_t next = 0;
  for (RecoveryStep& step : steps)
    if (step.row) step.indexed = next < added.size() && added[next++];
  found.unindexedSteps = std::move(steps);  // no longer parallel to `unindexed`
}

void RecordingManager::readUnindexed(Recovered& found) {
  for (const auto& f : found.unindexed) {
    uint32_t durationMs = 0;
    if (wholeRecording(f.path, &durationMs))
      found.unindexedSteps.push_back(
          {"a recording an earlier run put in place without its row was read",
           indexRow(f.uid, f.stamp, recfiles::endTimeText(f.stamp, durationMs / 1000, kDayEndText)), f.path,
           durationMs, std::nullopt});
    else
      found.unindexedSteps.push_back(
          {"recording: a recording without its row cannot be read, left as it is: " + f.path,
           std::nullopt,
           {},
           0,
           std::nullopt});
  }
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
      out.row = indexRow(uid, placed, recfiles::endTimeText(placed, durationMs / 1000, kDayEndText));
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
