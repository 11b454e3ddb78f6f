/*
 * Translates between the pop-up index and the stored grid mode and writes the page's choices to
 * the user defaults. save() gathers the changes first, stores them in a single write and only then
 * reports them, through its result and lowered_. storageRows() stands apart and just builds the
 * paths shown.
 */
#include "app/settings/core/Preferences.h"

#include <utility>

#include "platform/folders.h"

namespace zo::settings {

const std::vector<const char*>& Preferences::gridTitles() {
  static const std::vector<const char*> titles{"九画面", "十六画面", "二十五画面", "三十六画面"};
  return titles;
}

// Modes 4 to 7 become 0 to 3, so 6 gives 2, while 0 or 9 gives 0.
int Preferences::indexForMode(int64_t stored) {
  int32_t mode = static_cast<int32_t>(stored);
  return mode >= 4 && mode <= 7 ? mode - 4 : 0;
}

// Index 3 gives 7; 0, -1 and 4 all give 4.
int32_t Preferences::modeForIndex(int index) { return index >= 1 && index <= 3 ? 4 + index : 4; }

Preferences::Preferences(zo::UserDefaults& defaults, std::function<void()> lowered)
    : defaults_(defaults), lowered_(std::move(lowered)) {}

Preferences::Shown Preferences::load() const {
  return Shown{indexForMode(defaults_.integer(kTotalPictureNumberMode)),
               defaults_.boolean(kAutoConnectAtLaunch)};
}

Preferences::Saved Preferences::save(int gridIndex, bool autoConnect) {
  Saved saved;
  int32_t mode = modeForIndex(gridIndex);
  // The raw value is compared, not its index: a stored 0 shows as index 0, yet saving that index
  // writes 4 and reports a change.
  int32_t old = static_cast<int32_t>(defaults_.integer(kTotalPictureNumberMode));
  std::vector<std::pair<std::string, zo::DefaultsValue>> values;
  if (mode != old) {
    saved.gridChanged = true;
    values.emplace_back(kTotalPictureNumberMode, int64_t(mode));
    int32_t local = static_cast<int32_t>(defaults_.integer(kSavedLocalPictureNumberMode));
    // The remembered local grid may not exceed the new mode: going from 7 to 5 lowers a local 6 to
    // 5 but leaves a local 4.
    if (mode < local) {
      values.emplace_back(kSavedLocalPictureNumberMode, int64_t(mode));
      saved.loweredLocal = true;
    }
  }
  // Written on each save, changed or not.
  values.emplace_back(kAutoConnectAtLaunch, autoConnect);
  // One write for every value: a file that cannot be written keeps the settings as they were,
  // here and at the next launch, and the page says so instead of promising them.
  if (!defaults_.setTogether(values)) return Saved{false, false, false};
  if (saved.loweredLocal && lowered_) lowered_();
  return saved;
}

std::vector<StorageRow> Preferences::storageRows() {
  auto under = [](const std::string& base, const char* folder) {
    return base + "/" + zo::folders::appName() + "/" + folder;
  };
  return {
      {"直播界面录制路径:", "_recordVideo_LiveShow_Label",
       under(zo::folders::movies(), "Folder_RecordVideo_LiveShow")},
      {"直播界面抓拍路径:", "_snapShot_LiveShow_Label",
       under(zo::folders::pictures(), "Folder_TakePhoto_LiveShow")},
      {"本地回放抓拍路径:", "_snapShot_LocalVideo_Label",
       under(zo::folders::pictures(), "Folder_TakePhoto_LocalVideo")},
      {"远程回放下载路径:", "_download_OnlineVideo_Label",
       under(zo::folders::movies(), "Folder_Download_OnlineVideo")},
      {"远程回放抓拍路径:", "_snapShot_OnlineVideo_Label",
       under(zo::folders::pictures(), "Folder_TakePhoto_OnlineVideo")},
  };
}

}  // namespace zo::settings
