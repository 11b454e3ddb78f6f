// The settings page's decisions: the menu column (five items, six while the run log is on), which
// page is on show, the pages' activation, the refresh relay from the device and user managers to
// the main window, and the menu rebuilds the run-log switch asks for. It sends no camera command
// and touches no stored data. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/settings/core/SubPage.h"

namespace zo::settings {

// Tags of the menu buttons: 100 + position in the menu.
enum SettingMenuTag : int {
  kTagDevManage = 100,
  kTagParams = 101,
  kTagUsers = 102,
  kTagOther = 103,
  kTagVersion = 104,
  kTagRunLog = 105,
};

struct MenuItem {
  int tag;
  const char* text;  // the shown text
  const char* name;  // the button's objectName, by which scripts reach it
};

class SettingShell {
 public:
  // What the widget draws. Every operation has a do-nothing default.
  class View {
   public:
    virtual ~View() = default;
    // The menu column is rebuilt with these buttons, all off.
    virtual void setMenu(const std::vector<MenuItem>& /*items*/) {}
    virtual void setButtonOn(int /*tag*/, bool /*on*/) {}
    // The page of `tag` takes the page area.
    virtual void showPage(int /*tag*/) {}
  };

  // `runLogOn` reads the run-log switch (off when not given).
  SettingShell(View& view, std::function<bool()> runLogOn);

  // The page shown by a menu tag (not owned). Set before setUpLeftViews().
  void setPage(int tag, SubPage* page) { pages_[tag] = page; }

  // Builds the menu from the run-log switch (tags 100..104, and 105 while it is on); the first
  // button is on. Also the start: the device-management page is the page on show.
  void setUpLeftViews();
  // A menu button's action.
  void clickToPresentSetItem(int tag);

  // The main window shows the settings page, or leaves it: the page on show is activated or
  // deactivated with it. Repeated calls change nothing.
  void activate();
  void deactivate();
  bool active() const { return active_; }

  // The version page switched the run log on / the run-log page switched it off.
  void openLogBlock();
  void closeLogBlock();

  // The device and user managers' relay after each saved change: marks that the live view must
  // reload and runs the main window's block.
  void relayRefresh();
  bool isNeedLiveShowRefrenshData = false;
  std::function<void()> finalNeedLiveShowRefrenshDataBlock;

  // Before the quit dialog: ends text editing in the navigator or the user manager when on show.
  void resignAllSettingVCTextFieldToBecomeInValid();

  // --- State, for the widget and tests ---
  const std::vector<MenuItem>& items() const { return items_; }
  int currentTag() const { return current_; }
  bool buttonOn(int tag) const;
  int runLogTag() const { return runLogTag_; }

  // Every item the menu can hold, in menu order.
  static const std::vector<MenuItem>& allItems();

 private:
  void present(int tag);
  void setButton(int tag, bool on);
  SubPage* page(int tag) const;

  View& view_;
  std::function<bool()> runLogOn_;
  std::map<int, SubPage*> pages_;
  std::vector<MenuItem> items_;
  std::map<int, bool> on_;
  int current_ = kTagDevManage;
  int devManageTag_ = 0;
  int runLogTag_ = 0;
  bool active_ = false;
};

}  // namespace zo::settings
