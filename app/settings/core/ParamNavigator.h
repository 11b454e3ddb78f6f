// The parameter navigator's decisions ("参数设置"): the region/device tree read from the device
// table, the five item buttons, and a fresh set of the twelve parameter pages for each choice,
// bound to the chosen device's camera from the connect list. Each time the navigator is shown it
// starts from nothing chosen; each tree row chosen (left or right click alike) makes a new page
// set with the alarm page on show; each item shows its page for the same camera. The page on show
// is deactivated before the next one is activated. It sends no camera command and changes no
// stored data. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/Ports.h"
#include "app/model/DevItem.h"
#include "app/model/RegionTree.h"
#include "app/settings/core/ParamPage.h"

namespace zo::settings {

// Tags of the item buttons.
enum ParamItemTag : int {
  kItemAlert = 0,
  kItemSDCard = 1,
  kItemLoginInfo = 2,
  kItemSystem = 3,
  kItemWireless = 4,
};

// The twelve pages of a build, in the order they are made.
enum class ParamPageKind : int {
  Video,
  Picture,
  Audio,
  Alert,
  Network,
  SDCard,
  TimingPhoto,
  CloudDeck,
  LoginInfo,
  System,
  Wireless,
  MoveDetection,
};
inline constexpr size_t kParamPageCount = 12;

struct ParamItem {
  int tag;
  const char* text;  // shown
  const char* name;  // the button's objectName
  ParamPageKind page;
};

class ParamNavigator {
 public:
  using PageSet = std::array<std::unique_ptr<BoundPage>, kParamPageCount>;

  class View {
   public:
    virtual ~View() = default;
    // The tree to show, every region expanded.
    virtual void showTree(const std::shared_ptr<DevItem>& /*root*/) {}
    // The highlighted row (none: no row), after selectCam() has become its camera.
    virtual void setHighlight(const std::shared_ptr<DevItem>& /*node*/) {}
    // The item buttons are made anew with `tag` on.
    virtual void setItemButtons(int /*onTag*/) {}
    // The page area shows `page` (a page of the current set).
    virtual void showPage(ParamPageKind /*kind*/, BoundPage* /*page*/) {}
    // Everything of the last build is gone (the navigator left).
    virtual void clear() {}
  };

  struct Deps {
    View& view;
    // Every row of the device table: regions first, then devices.
    std::function<SqlRows()> deviceRows;
    zo::app::ParamCameras* cameras = nullptr;
    // A fresh set of the twelve pages, in ParamPageKind order.
    std::function<PageSet()> makePages;
  };

  explicit ParamNavigator(Deps deps);
  ~ParamNavigator();

  static const std::vector<ParamItem>& items();
  // A row's text: a region's name, a device's name or, without one, its UID.
  static std::string displayText(const DevItem& node);

  // --- The settings shell's calls ---
  void activate();
  void deactivate();
  bool active() const { return active_; }
  // Before the quit dialog: ends editing in the SD card, camera account or Wi-Fi page.
  void resignAllParamsVCTextFieldToBecomeInValid();

  // --- The widget's calls ---
  // A tree row chosen, by a left or a right click.
  void chooseRow(const std::shared_ptr<DevItem>& node);
  void clickToChoseTheSettingItem(int tag);
  // Puts a page on show that no item leads to (screenshots of the layout-only pages).
  void showPageForTests(ParamPageKind kind);

  // --- State ---
  const std::shared_ptr<DevItem>& root() const { return tree_.root; }
  const std::shared_ptr<DevItem>& nowHighLightItem() const { return highlight_; }
  const std::shared_ptr<zo::app::ParamCamera>& selectCam() const { return selectCam_; }
  int itemOn() const { return itemOn_; }
  ParamPageKind currentKind() const { return current_; }
  BoundPage* page(ParamPageKind kind) const;
  BoundPage* currentVC() const { return page(current_); }

 private:
  void selectCameraAndBuildItems();
  void buildPages();
  void transitionTo(ParamPageKind kind);

  Deps deps_;
  zo::model::RegionTree tree_;
  std::shared_ptr<DevItem> highlight_;
  std::shared_ptr<zo::app::ParamCamera> selectCam_;
  PageSet pages_;
  ParamPageKind current_ = ParamPageKind::Alert;
  int itemOn_ = kItemAlert;
  bool active_ = false;
};

}  // namespace zo::settings
