#include "app/playback/core/LocalSearch.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <tuple>

#include "app/model/UidFolder.h"
#include "platform/folders.h"

namespace zo::playback {

namespace fs = std::filesystem;

namespace {

bool allDigits(const std::string& text, size_t n) {
  return text.size() == n &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The start time in an entry's name: the base (manual: the name without ".mp4"; download: the
// name before its first "."), after the last "<day>_" in it (the whole base when there is none).
std::string timeOfName(const std::string& name, const std::string& day, bool download) {
  std::string base;
  if (download) {
    base = name.substr(0, name.find('.'));
  } else {
    base = name;
    for (size_t at = base.find(".mp4"); at != std::string::npos; at = base.find(".mp4", at))
      base.erase(at, 4);
  }
  const std::string separator = day + "_";
  const size_t at = base.rfind(separator);
  return at == std::string::npos ? base : base.substr(at + separator.size());
}

// The index rows of the searched device, day and kind, read once per kind: by start key (the
// first row of each key, in table order), and all of them for the clean-up.
struct DeviceRows {
  std::map<std::string, std::shared_ptr<LocalVideoItem>> byKey;
  std::vector<std::shared_ptr<LocalVideoItem>> all;
};

std::shared_ptr<LocalVideoItem> itemOf(const zo::app::RecordingRow& row) {
  auto item = std::make_shared<LocalVideoItem>(row.uid, row.day, row.startTime, row.endTime, row.recordType,
                                               row.fileType, row.downloaded);
  // The item makes its key from the day and the start; the row's own key is the one stored.
  if (!row.dayAndStart.empty()) item->dateAndStartTimeStr = row.dayAndStart;
  return item;
}

DeviceRows readRows(const LocalSearchRequest& r, bool download, zo::app::RecordingsIndex& index) {
  DeviceRows rows;
  for (const zo::app::RecordingRow& row : index.rowsOf(r.uid, r.day, download)) {
    std::shared_ptr<LocalVideoItem> item = itemOf(row);
    rows.byKey.emplace(item->dateAndStartTimeStr, item);
    rows.all.push_back(std::move(item));
  }
  return rows;
}

struct Walk {
  std::vector<ListedRecording> rows;
  bool listed = false;  // the day folder existed and was listed without an error
};

// The regular files directly in the day folder, in the range and with an index row, sorted by
// start key and then path (pairs kept together). Links and sub-folders are passed over, and so
// are names beginning with "." (the part files of a recording still being written).
Walk walkDay(const std::string& folder, const LocalSearchRequest& r, bool download, const DeviceRows& rows) {
  Walk walk;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(folder, ec);
  if (ec || !fs::is_directory(status)) return walk;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return walk;
  bool failed = false;
  for (; it != end; it.increment(ec)) {
    if (ec) {
      failed = true;
      break;
    }
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code se;
    const fs::file_status s = entry.symlink_status(se);
    if (se || !fs::is_regular_file(s)) continue;
    const std::string time = timeOfName(name, r.day, download);
    if (!(r.start <= time && time <= r.end)) continue;
    const auto row = rows.byKey.find(r.day + time);
    if (row == rows.byKey.end()) continue;
    auto item = std::make_shared<LocalVideoItem>(*row->second);
    item->showStr = rowText(*item);
    walk.rows.push_back(ListedRecording{std::move(item), folder + "/" + name});
  }
  if (ec) failed = true;
  std::sort(walk.rows.begin(), walk.rows.end(), [](const ListedRecording& a, const ListedRecording& b) {
    return std::tie(a.item->dateAndStartTimeStr, a.path) < std::tie(b.item->dateAndStartTimeStr, b.path);
  });
  walk.listed = !failed;
  return walk;
}

// Deletes the rows of this device, day and kind whose file is not in the day folder. Only after a
// complete listing: a missing or unreadable folder deletes nothing.
int cleanIndex(const std::string& folder, const LocalSearchRequest& r, bool download, const DeviceRows& rows,
               zo::app::RecordingsIndex& index) {
  int deleted = 0;
  for (const std::shared_ptr<LocalVideoItem>& row : rows.all) {
    if (row->dateStr != r.day || row->isDownLoad != download) continue;
    const std::string path = folder + "/" + row->dateStr + "_" + row->startTimeStr() + "." + row->typeStr;
    std::error_code ec;
    const bool exists = fs::exists(fs::symlink_status(path, ec));
    if (ec && ec != std::errc::no_such_file_or_directory) continue;  // cannot tell: keep the row
    if (exists) continue;
    if (index.remove(r.uid, row->dateAndStartTimeStr, download)) ++deleted;
  }
  return deleted;
}

void searchKind(const LocalSearchRequest& r, bool download, zo::app::RecordingsIndex& index,
                LocalSearchResult& result) {
  const DeviceRows rows = readRows(r, download, index);
  const std::string folder =
      zo::model::folderForUid(r.root + "/" + (download ? kDownloadFolder : kManualFolder), r.uid) + "/" +
      r.day;
  Walk walk = walkDay(folder, r, download, rows);
  for (ListedRecording& row : walk.rows) result.rows.push_back(std::move(row));
  if (walk.listed) result.deletedRows += cleanIndex(folder, r, download, rows, index);
}

}  // namespace

const std::vector<std::string>& localTypeTitles() {
  static const std::vector<std::string> titles{"全部录像", "手动录像", "下载录像"};
  return titles;
}

std::string localStorageRoot() { return zo::folders::movies() + "/" + zo::folders::appName(); }

std::string rowText(const LocalVideoItem& item) {
  const char* letter = item.vidRecType == 2 ? "P" : (item.vidRecType == 1 ? "A" : "N");
  return std::string(item.isDownLoad ? "[D]" : "") + letter + item.dateStr + "_" + item.startTimeStr() + "_" +
         item.endTimeStr() + "." + item.typeStr;
}

LocalSearchResult searchLocalRecordings(const LocalSearchRequest& r, zo::app::RecordingsIndex& index) {
  LocalSearchResult result;
  // The day names a folder: eight digits, nothing else.
  if (!allDigits(r.day, 8) || r.uid.empty()) return result;
  switch (static_cast<SearchKind>(r.kind)) {
    case SearchKind::Manual:
      searchKind(r, false, index, result);
      break;
    case SearchKind::Download:
      searchKind(r, true, index, result);
      break;
    case SearchKind::All:
      searchKind(r, false, index, result);
      searchKind(r, true, index, result);
      break;
    default:
      break;
  }
  return result;
}

}  // namespace zo::playback
