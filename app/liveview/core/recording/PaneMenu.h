// The pane menu "编辑直播视图" as a table: what a click on a pane opens (nothing, the login prompt
// or the menu), the items in their order, and which are enabled and checked. The page builds the
// menu widget from it and sends each item's action to its operation. Pure; any thread.
#pragma once

#include <string>
#include <vector>

namespace zo::liveview {

enum class PaneAction { FullScreen, Fit, Snapshot, Record, StopAndRemove, ControlPanel, StatusBar };

struct PaneMenuState {
  bool rightClick = false;
  bool loggedIn = false;           // "UserHasLogined"
  bool afterLaunch = false;        // the launch splash is gone
  bool disconnecting = false;      // an operator disconnect is still running
  bool oneKeyNotice = false;       // the one-key-add notice is on screen
  bool fullScreen = false;         // the full-screen state entered from a pane
  bool showStatusBar = true;       // "ShowStatusBar"
  bool selectedNeedsLive = false;  // the selected pane is assigned a camera that is to play
  bool selectedFit = false;        // the selected pane's camera fits its picture
  bool selectedRecording = false;  // a recording of the selected pane's camera runs
  // The clicked pane's camera (none when the click hit no pane or the pane shows none).
  bool clickedHasCamera = false;
  int clickedAlertState = 0;  // 101 rebooting, 102 factory reset, 103
  bool clickedNowLive = false;
  bool clickedChangingQuality = false;
};

struct PaneMenuItem {
  std::string title;
  PaneAction action;
  bool enabled = true;
  bool checked = false;
  bool operator==(const PaneMenuItem&) const = default;
};

struct PaneMenu {
  enum class Outcome { Nothing, LoginPrompt, Menu };
  Outcome outcome = Outcome::Nothing;
  std::vector<PaneMenuItem> items;
};

inline constexpr const char* kPaneMenuTitle = "编辑直播视图";

// A left click opens nothing (the page refreshes its control bar for every click).
PaneMenu buildPaneMenu(const PaneMenuState& s);

}  // namespace zo::liveview
