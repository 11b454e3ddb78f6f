// The search of the recordings kept on this computer: for one device and one day, the manual
// recordings ("Folder_RecordVideo_LiveShow"), the downloads ("Folder_Download_OnlineVideo") or
// both, whose start time lies in a time range and which have a row of that kind in the recordings
// index (the application's RecordingsIndex port, called from the search's thread). While
// it lists a day folder it deletes the index rows of that device, day and kind whose file is gone,
// but only when the folder was there and was listed without an error. Runs on any one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/core/Ports.h"
#include "app/model/LocalVideoItem.h"

namespace zo::playback {

inline constexpr const char* kManualFolder = "Folder_RecordVideo_LiveShow";
inline constexpr const char* kDownloadFolder = "Folder_Download_OnlineVideo";

// Search kinds, the index of the bar's type pop-up.
enum class SearchKind { All = 0, Manual = 1, Download = 2 };
// The type titles of the local bar, in pop-up order.
const std::vector<std::string>& localTypeTitles();

struct LocalSearchRequest {
  std::string root;  // the storage root: Movies / the application's name
  std::string uid;
  std::string day;    // "yyyyMMdd"
  std::string start;  // "HHmmss"
  std::string end;    // "HHmmss"
  int kind = 0;       // SearchKind; any other value lists nothing
};

struct ListedRecording {
  std::shared_ptr<LocalVideoItem> item;  // its showStr is the row text
  std::string path;
};

struct LocalSearchResult {
  std::vector<ListedRecording> rows;  // list order
  int deletedRows = 0;                // index rows whose file was gone
};

// The storage root of this computer: Movies / the application's name.
std::string localStorageRoot();

// The row text: "[D]" for a download, the kind letter (P, A or N), then
// day_start_end.extension.
std::string rowText(const LocalVideoItem& item);

LocalSearchResult searchLocalRecordings(const LocalSearchRequest& request, zo::app::RecordingsIndex& index);

}  // namespace zo::playback
