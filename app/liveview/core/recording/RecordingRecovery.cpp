// Recordings a crash cut short: the recorder keeps a journal beside the part file it writes, from
// which the file is finished at the next start.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/liveview/core/recording/RecordingFiles.h"
#include "app/liveview/core/recording/RecordingManager.h"
#include "app/model/UidFolder.h"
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

// A part file that is whole already: the crash came after the recorder had ended it, before it
// was renamed into place.
bool endedAlready(const std::string& part, uint32_t* durationMs) {
  Mp4Reader* reader = nullptr;
  if (MP4_CreateReader(&reader, part.c_str()) != MP4_OK) return false;
  Mp4ReaderInfo info;
  const bool whole = MP4_GetReaderInfo(reader, &info) == MP4_OK && info.videoSampleCount > 0;
  MP4_DestroyReader(reader);
  if (whole) *durationMs = info.durationMs;
  return whole;
}

}  // namespace

void RecordingManager::recoverLeftovers() {
  namespace fs = std::filesystem;
  for (const std::string& part : recfiles::leftoverPartFiles(s_.recordingsRoot)) {
    const std::string path = recfiles::segmentPathForPart(part);
    const int64_t stamp = recfiles::segmentStamp(path);
    // <root>/<uid folder>/<day>/.<stamp>.mp4.part: the folder of an ordinary UID is the UID.
    const std::string uid = fs::path(part).parent_path().parent_path().filename().string();
    if (stamp < 0 || zo::model::folderNameForUid(uid) != uid) {
      logLine("recording: part file left by an earlier run, not indexed (not a recording's name): " + part);
      continue;
    }
    uint32_t durationMs = 0;
    const std::string journal = part + MP4_JOURNAL_SUFFIX;
    int rc = MP4_RecoverFile(part.c_str(), journal.c_str(), &durationMs);
    if ((rc == MP4_ERR_OPEN || rc == MP4_ERR_FORMAT) && endedAlready(part, &durationMs)) {
      ::unlink(journal.c_str());
      rc = MP4_OK;
    }
    if (rc != MP4_OK) {
      logLine("recording: part file left by an earlier run, not indexed (" + why(rc) + "): " + part);
      continue;
    }
    if (!recfiles::renameNoReplace(part, path)) {
      logLine("recording: part file left by an earlier run was finished but cannot become " + path + ": " +
              std::strerror(errno));
      continue;
    }
    // A segment never runs past its day's end.
    const int64_t end = stamp + durationMs / 1000;
    const auto row =
        indexRow(uid, stamp, end >= recfiles::nextMidnight(stamp) ? kDayEndText : recfiles::timeText(end));
    if (!s_.index || !s_.index->insert(row))
      logLine("recording: the index refused the row of " + row.uid + " " + row.dayAndStart);
    logLine("recording: part file left by an earlier run finished and indexed: " + path + " (" +
            std::to_string(durationMs / 1000) + " s)");
  }
}

}  // namespace zo::liveview
