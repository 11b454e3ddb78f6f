/*
 * Keeps the settings menu, its buttons and the page on show in step. A click goes through
 * clickToPresentSetItem(), which lights one button and lets present() swap the pages;
 * openLogBlock() and closeLogBlock() rebuild the menu first and then click for the user. Pages are
 * activated only while the shell itself is active, so current_ can change beforehand.
 */
#include "app/settings/core/SettingShell.h"

#include "app/settings/core/SettingTexts.h"

namespace zo::settings {

const std::vector<MenuItem>& SettingShell::allItems() {
  static const std::vector<MenuItem> items{
      {kTagDevManage, text::kDevManage, "devices"}, {kTagParams, text::kParams, "params"},
      {kTagUsers, text::kUsers, "users"},           {kTagOther, text::kOther, "other"},
      {kTagVersion, text::kVersion, "version"},     {kTagRunLog, text::kRunLog, "runlog"},
  };
  return items;
}

SettingShell::SettingShell(View& view, std::function<bool()> runLogOn)
    : view_(view), runLogOn_(std::move(runLogOn)) {}

SubPage* SettingShell::page(int tag) const {
  auto it = pages_.find(tag);
  return it == pages_.end() ? nullptr : it->second;
}

bool SettingShell::buttonOn(int tag) const {
  auto it = on_.find(tag);
  return it != on_.end() && it->second;
}

void SettingShell::setButton(int tag, bool on) {
  on_[tag] = on;
  view_.setButtonOn(tag, on);
}

void SettingShell::setUpLeftViews() {
  const std::vector<MenuItem>& all = allItems();
  bool logOn = runLogOn_ && runLogOn_();
  // The run-log entry must stay last in allItems(): the menu takes all six entries with the log on
  // and the first five without it.
  items_.assign(all.begin(), all.begin() + (logOn ? 6 : 5));
  runLogTag_ = 0;
  on_.clear();
  view_.setMenu(items_);
  // Only recorded; the view hears just of the first button, lit below. No page changes until a
  // click follows.
  for (const MenuItem& item : items_) on_[item.tag] = false;
  setButton(items_.front().tag, true);
  devManageTag_ = items_.front().tag;
  if (logOn) runLogTag_ = items_.back().tag;
}

void SettingShell::clickToPresentSetItem(int tag) {
  bool known = false;
  for (const MenuItem& item : items_) known |= item.tag == tag;
  if (!known) return;
  for (const MenuItem& item : items_) setButton(item.tag, item.tag == tag);
  present(tag);
}

void SettingShell::present(int tag) {
  // A second click on the same entry sets the buttons again but does not restart its page.
  if (current_ == tag) return;
  if (active_)
    if (SubPage* old = page(current_)) old->deactivate();
  current_ = tag;
  view_.showPage(tag);
  if (active_)
    if (SubPage* now = page(current_)) now->activate();
}

void SettingShell::activate() {
  if (active_) return;
  active_ = true;
  if (SubPage* now = page(current_)) now->activate();
}

void SettingShell::deactivate() {
  if (!active_) return;
  active_ = false;
  if (SubPage* now = page(current_)) now->deactivate();
}

void SettingShell::openLogBlock() {
  if (!runLogOn_ || !runLogOn_()) return;
  setUpLeftViews();
  if (runLogTag_ != 0) clickToPresentSetItem(runLogTag_);
}

void SettingShell::closeLogBlock() {
  if (runLogOn_ && runLogOn_()) return;
  // The run-log entry goes from the menu, so the click below moves off its page to the first
  // entry.
  setUpLeftViews();
  if (devManageTag_ != 0) clickToPresentSetItem(devManageTag_);
}

void SettingShell::relayRefresh() {
  // Set before the block runs, so the block can already read it.
  isNeedLiveShowRefrenshData = true;
  if (finalNeedLiveShowRefrenshDataBlock) finalNeedLiveShowRefrenshDataBlock();
}

void SettingShell::resignAllSettingVCTextFieldToBecomeInValid() {
  if (current_ != kTagParams && current_ != kTagUsers) return;
  if (SubPage* now = page(current_)) now->endEditing();
}

}  // namespace zo::settings
