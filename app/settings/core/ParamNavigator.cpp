/*
 * Turns a chosen tree row or item button into the one parameter page on show. activate() and
 * chooseRow() both run selectCameraAndBuildItems() and then buildPages(), which replaces the whole
 * page set; clickToChoseTheSettingItem() and showPageForTests() move within that set through
 * transitionTo(). The camera in selectCam_ is handed to a page before it is shown, and current_
 * names the slot currentVC() reads.
 */
#include "app/settings/core/ParamNavigator.h"

#include "app/settings/core/SettingTexts.h"

namespace zo::settings {

const std::vector<ParamItem>& ParamNavigator::items() {
  static const std::vector<ParamItem> items{
      {kItemAlert, text::kItemAlert, "alarm", ParamPageKind::Alert},
      {kItemSDCard, text::kItemSDCard, "sd", ParamPageKind::SDCard},
      {kItemLoginInfo, text::kItemLoginInfo, "account", ParamPageKind::LoginInfo},
      {kItemSystem, text::kItemSystem, "system", ParamPageKind::System},
      {kItemWireless, text::kItemWireless, "wifi", ParamPageKind::Wireless},
  };
  return items;
}

std::string ParamNavigator::displayText(const DevItem& node) {
  if (node.isNodeAsRegion()) return node.regionName;
  return node.dev_name.empty() ? node.dev_uid : node.dev_name;
}

ParamNavigator::ParamNavigator(Deps deps) : deps_(std::move(deps)) {}

// The page on show leaves here while it is still whole, since a ParamPage being destroyed no
// longer drops its views. The view is not called.
ParamNavigator::~ParamNavigator() {
  if (BoundPage* now = currentVC(); now && active_) now->deactivate();
}

// The kind's number is the slot, so makePages must fill the set in enum order: Alert is slot 3,
// LoginInfo slot 8. Null while the navigator is inactive.
BoundPage* ParamNavigator::page(ParamPageKind kind) const { return pages_[static_cast<size_t>(kind)].get(); }

void ParamNavigator::activate() {
  if (active_) return;
  active_ = true;
  tree_ = zo::model::buildRegionTree(deps_.deviceRows ? deps_.deviceRows() : SqlRows{});
  zo::model::logMisplacedOnce(tree_);
  highlight_.reset();
  deps_.view.showTree(tree_.root);
  deps_.view.setHighlight(nullptr);
  selectCameraAndBuildItems();
  buildPages();
}

void ParamNavigator::deactivate() {
  if (!active_) return;
  active_ = false;
  highlight_.reset();
  if (BoundPage* now = currentVC()) now->deactivate();
  // The view was handed raw page pointers, so it is cleared before the pages are destroyed.
  deps_.view.clear();
  for (auto& p : pages_) p.reset();
  selectCam_.reset();
}

void ParamNavigator::resignAllParamsVCTextFieldToBecomeInValid() {
  if (current_ != ParamPageKind::SDCard && current_ != ParamPageKind::LoginInfo &&
      current_ != ParamPageKind::Wireless)
    return;
  if (BoundPage* now = currentVC()) now->endEditing();
}

void ParamNavigator::chooseRow(const std::shared_ptr<DevItem>& node) {
  if (!active_ || !node) return;
  highlight_ = node;
  // The camera first: the view names the highlighted device with its camera's state.
  selectCameraAndBuildItems();
  deps_.view.setHighlight(node);
  buildPages();
}

void ParamNavigator::selectCameraAndBuildItems() {
  selectCam_.reset();
  if (highlight_ && !highlight_->isNodeAsRegion() && deps_.cameras)
    selectCam_ = deps_.cameras->cameraWithUid(highlight_->dev_uid);
  itemOn_ = kItemAlert;
  deps_.view.setItemButtons(itemOn_);
}

void ParamNavigator::buildPages() {
  // The page on show leaves (against its old camera) before anything of the new set runs.
  if (BoundPage* old = currentVC()) old->deactivate();
  PageSet fresh = deps_.makePages ? deps_.makePages() : PageSet{};
  // After the swap `fresh` holds the old pages, so the pointer the view was given earlier stays
  // valid until showPage() replaces it.
  std::swap(pages_, fresh);
  current_ = ParamPageKind::Alert;
  BoundPage* alert = page(ParamPageKind::Alert);
  // Bound before activate(), which subscribes by the camera's UID.
  if (alert) alert->setMyCamera(selectCam_);
  deps_.view.showPage(current_, alert);
  fresh = PageSet{};  // the old set goes after the new page area is in place
  if (alert) alert->activate();
}

void ParamNavigator::clickToChoseTheSettingItem(int tag) {
  if (!active_) return;
  for (const ParamItem& item : items()) {
    if (item.tag != tag) continue;
    itemOn_ = tag;
    if (BoundPage* target = page(item.page)) target->setMyCamera(selectCam_);
    transitionTo(item.page);
  }
}

void ParamNavigator::showPageForTests(ParamPageKind kind) {
  if (!active_) return;
  if (BoundPage* target = page(kind)) target->setMyCamera(selectCam_);
  transitionTo(kind);
}

void ParamNavigator::transitionTo(ParamPageKind kind) {
  // The item already on show keeps its visit and is not restarted.
  if (kind == current_) return;
  if (BoundPage* old = currentVC()) old->deactivate();
  // Moved only after the old page has left, because currentVC() follows current_.
  current_ = kind;
  deps_.view.showPage(kind, currentVC());
  if (BoundPage* now = currentVC()) now->activate();
}

}  // namespace zo::settings
