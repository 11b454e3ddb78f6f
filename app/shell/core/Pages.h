// What the main window needs of its pages. The pages themselves belong to later parts of the
// client; each implements the interface of its kind (every operation has a do-nothing default, so
// a stand-in page only overrides what it has).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace zo::shell {

enum class Page { LiveShow, LocalPlayBack, OnlinePlayBack, Setting, DevLogs };

const char* pageName(Page page);

// The live view: the first page, shown at launch and whenever nobody is logged in.
class LiveShowPage {
 public:
  virtual ~LiveShowPage() = default;
  virtual void setIsNotInAppLaunchState(bool) {}
  virtual void setIsShowingNoticeOfOnekeyAdd(bool) {}
  virtual void setIsOneKeyAdding(bool) {}
  virtual void setIsNeedToRefrenshViews(bool) {}
  // Loads devices added since the camera sets were built; with `now` also shows and connects them.
  virtual void viewRefrenshAllViewByAddingAllDevicesIsInLiveShowVC(bool /*now*/) {}
  virtual void getDatasFirstTime() {}
  // The application user logged out (the flag is already down).
  virtual void userDidLogOut() {}
  // Run by the page after a login through its own prompt, with the user name.
  std::function<void(const std::string&)> loginInSuccessBlock;
  // Run by the page when a pane asks for full screen or back.
  std::function<void()> clickTheItemFullScreen;
  virtual bool isFullScreenItemState() const { return false; }
  virtual void setIsFullScreenItemState(bool) {}
  virtual void setIsFullScreenFromItem(bool) {}
  virtual bool isDealingFullScreenBlock() const { return false; }
  virtual void setIsDealingFullScreenBlock(bool) {}
  virtual void showOrHideViewsOfLiveShowForFullScreenIsShow(bool) {}
  virtual void closeControlPanelWindow() {}
  // Quitting: keeps what still waits to be stored (the volume slider), ends every running recording
  // and runs `done` once they are saved (bounded).
  virtual void finishRecordingsForQuit(std::function<void()> done) { done(); }
};

class LocalPlayBackPage {
 public:
  virtual ~LocalPlayBackPage() = default;
  std::function<void()> clickTheItemFullScreen;
  virtual bool isFullScreenItemState() const { return false; }
  virtual void setIsFullScreenItemState(bool) {}
  virtual bool isDealingFullScreenBlock() const { return false; }
  virtual void setIsDealingFullScreenBlock(bool) {}
  virtual void showOrHideViewsOfLiveShowForFullScreenIsShow(bool) {}
  virtual void pauseLocalPlayForIntoBackGround() {}
  virtual void resumePlayLocalPlayForBecomeActive() {}
};

class OnlinePlayBackPage {
 public:
  virtual ~OnlinePlayBackPage() = default;
  // How many cameras the page stopped in the live view to search or play their recordings.
  virtual size_t searchedCount() const { return 0; }
  virtual void setAllCameraIfIsOnLinePlayingBack() {}
  virtual void stopNowDevicePlayBack() {}
  // Hands the stopped cameras back to the live view and empties the list. Synchronous.
  virtual void startAllDevicesLiveShow() {}
  virtual void setCanRightMouseDown(bool) {}
  virtual void pauseLocalPlayForIntoBackGround() {}
  virtual void resumePlayLocalPlayForBecomeActive() {}
};

class SettingPage {
 public:
  virtual ~SettingPage() = default;
  // Run by the page when a management sub-page changed devices or users.
  std::function<void()> finalNeedLiveShowRefrenshDataBlock;
  virtual bool isNeedLiveShowRefrenshData() const { return false; }
  virtual void setIsNeedLiveShowRefrenshData(bool) {}
  virtual void resignAllSettingVCTextFieldToBecomeInValid() {}
  // The main window shows the settings page / leaves it for another page. Only these two calls
  // start and end the settings pages' work: a minimised window calls neither.
  virtual void settingPageDidShow() {}
  virtual void settingPageWillLeave() {}
};

struct Pages {
  LiveShowPage* live = nullptr;
  LocalPlayBackPage* local = nullptr;
  OnlinePlayBackPage* online = nullptr;
  SettingPage* setting = nullptr;
};

}  // namespace zo::shell
