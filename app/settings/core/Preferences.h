// The preferences page's decisions ("其他管理"): the largest live grid and auto-connect at launch,
// kept in the user defaults and applied at the next launch, and the five storage folders. Main
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/user_defaults.h"

namespace zo::settings {

inline constexpr const char* kTotalPictureNumberMode = "Total_Picture_Number_Mode";
inline constexpr const char* kSavedLocalPictureNumberMode = "Saved_Local_Picture_Number_Mode";
inline constexpr const char* kAutoConnectAtLaunch = "IsNeed_AutoConnectAllDevices_WhenLuanch";

// One storage folder row, top row first.
struct StorageRow {
  const char* caption;
  const char* field;  // the path field's objectName
  std::string path;   // the full path
};

class Preferences {
 public:
  // The grid choices, by pop-up index: 九画面, 十六画面, 二十五画面, 三十六画面 (modes 4..7).
  static const std::vector<const char*>& gridTitles();
  // The pop-up index a stored mode selects (0 for anything but 4..7).
  static int indexForMode(int64_t stored);
  // The mode an index saves (4 for anything but 1..3).
  static int32_t modeForIndex(int index);

  struct Shown {
    int gridIndex = 0;
    bool autoConnect = false;
  };
  struct Saved {
    bool stored = true;         // false: the settings file could not be written, nothing changed
    bool gridChanged = false;   // the restart notice shows
    bool loweredLocal = false;  // "Saved_Local_Picture_Number_Mode" was lowered to the new mode
  };

  // `lowered` runs when the remembered grid was lowered (the shared hasSettedTotalPicNumStyle).
  Preferences(zo::UserDefaults& defaults, std::function<void()> lowered);

  Shown load() const;
  Saved save(int gridIndex, bool autoConnect);

  // The five folders the live view, local and remote playback write into.
  static std::vector<StorageRow> storageRows();

 private:
  zo::UserDefaults& defaults_;
  std::function<void()> lowered_;
};

}  // namespace zo::settings
