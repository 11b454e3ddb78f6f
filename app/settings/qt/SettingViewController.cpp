/*
 * Puts the settings menu beside a stack of pages and carries out what SettingShell decides. The
 * constructor makes the shell, then every page in kPages, registering each with the shell, and
 * only then sets up the menu and shows the current page. A menu click goes to the shell by tag,
 * and the shell's state is written back to the button. Pages reach the shell through the callbacks
 * in their SettingContext. Tags are the common key of the buttons, the pages and the shell.
 */
#include "app/settings/qt/SettingViewController.h"

#include <QApplication>
#include <QJsonArray>
#include <QPointer>
#include <algorithm>

#include "app/settings/core/SettingTexts.h"
#include "app/shell/qt/Theme.h"

namespace zo::settings {

namespace {

QString qs(const char* s) { return QString::fromUtf8(s); }

// The menu buttons: 175 × 23.61 px, 12.5 px from the column's left, 37.5 px apart from 13.89 down.
constexpr double kButtonX = 12.5, kButtonTop = 13.89, kButtonStep = 37.5;
constexpr double kButtonWidth = 175, kButtonHeight = 23.61;

// The two looks of a menu button (the "leftBottom_Btn" images): off, and on for the page on show.
const char* kMenuButtonStyle =
    "QPushButton { color: white; border: 1px solid rgb(74, 104, 128); border-radius: 4px;"
    " background-color: rgb(46, 68, 84); }"
    "QPushButton:checked { background-color: rgb(58, 130, 205); border-color: rgb(140, 200, 255); }";

struct PageEntry {
  int tag;
  const char* objectName;
  const char* title;
  SubPageMaker SettingPageMakers::*maker;
};
// The order here is the order in which pages are made and added to the stack. Lookups go by tag,
// so it does not decide which page is shown.
const PageEntry kPages[] = {
    {kTagDevManage, "devManageVC", text::kDevManage, &SettingPageMakers::devManage},
    {kTagParams, "paramsVC", text::kParams, &SettingPageMakers::params},
    {kTagUsers, "userManageVC", text::kUsers, &SettingPageMakers::users},
    {kTagOther, "OtherManageVC", text::kOther, &SettingPageMakers::other},
    {kTagVersion, "vesrionVC", text::kVersion, &SettingPageMakers::version},
    {kTagRunLog, "runLogVC", text::kRunLog, &SettingPageMakers::runLog},
};

}  // namespace

SettingViewController::SettingViewController(zo::app::AppServices& services, SettingPageMakers makers,
                                             QWidget* parent)
    : QWidget(parent) {
  setObjectName("settingVC");
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet("#settingVC { background-color: rgb(33, 50, 62); }");
  zo::app::RunLogControl* runLog = services.runLog;
  SettingShell::View& view = *this;
  // The run log is asked each time the shell calls this, not once at the start. Without a run log
  // control the answer is off.
  shell_ = std::make_unique<SettingShell>(view, [runLog] { return runLog && runLog->isOn(); });
  // The outer member is read when the shell calls, so a callback assigned after construction still
  // takes effect, and an unset one is skipped.
  shell_->finalNeedLiveShowRefrenshDataBlock = [this] {
    if (finalNeedLiveShowRefrenshDataBlock) finalNeedLiveShowRefrenshDataBlock();
  };

  leftV_ = new QWidget(this);
  leftV_->setObjectName("leftV");
  rightV_ = new QStackedWidget(this);
  rightV_->setObjectName("rightV");
  // The pages must be in pages_ before showPage below, which looks its page up there and does
  // nothing for an unknown tag.
  addAllChildVCs(services, std::move(makers));
  shell_->setUpLeftViews();
  showPage(shell_->currentTag());
}

SettingViewController::~SettingViewController() {
  // Runs while the page widgets still exist, since they are deleted later by the QWidget base
  // destructor.
  shell_->deactivate();
  // The pages go with the page area; the shell holds them by pointer only.
  shell_.reset();
}

void SettingViewController::addAllChildVCs(zo::app::AppServices& services, SettingPageMakers makers) {
  // The callbacks are copied into the pages, so they hold a guarded pointer and do nothing once
  // this widget is gone.
  QPointer<SettingViewController> self = this;
  SettingContext context{services,
                         [self] {
                           if (self) self->shell_->relayRefresh();
                         },
                         [self] {
                           if (self) self->shell_->openLogBlock();
                         },
                         [self] {
                           if (self) self->shell_->closeLogBlock();
                         }};
  for (const PageEntry& entry : kPages) {
    const SubPageMaker& maker = makers.*entry.maker;
    MadeSubPage made = maker ? maker(context) : MadeSubPage{};
    if (!made.widget) {
      auto* standIn = new StandInPage(entry.objectName, qs(entry.title));
      made = MadeSubPage{standIn, standIn};
    }
    // A name the page gave itself is kept; the table's name only fills a gap.
    if (made.widget->objectName().isEmpty()) made.widget->setObjectName(entry.objectName);
    rightV_->addWidget(made.widget);
    pages_[entry.tag] = made;
    // The interface may be null, as it is for the device manager, which is still added to the
    // stack like the others.
    shell_->setPage(entry.tag, made.page);
    // The two pages no menu item leads to follow the parameter navigator, as they always have.
    if (entry.tag == kTagParams) {
      videoManageVC_ = new BackgroundOnlyPage("videoManageVC");
      alarmLinkageVC_ = new BackgroundOnlyPage("AlarmLinkageVC");
      rightV_->addWidget(videoManageVC_);
      rightV_->addWidget(alarmLinkageVC_);
    }
  }
}

// Null when the present menu has no item with this tag, so callers must check.
zo::shell::TbxButton* SettingViewController::menuButton(int tag) const {
  auto it = buttons_.find(tag);
  return it == buttons_.end() ? nullptr : it->second.data();
}

QWidget* SettingViewController::pageWidget(int tag) const {
  auto it = pages_.find(tag);
  return it == pages_.end() ? nullptr : it->second.widget;
}

SubPage* SettingViewController::subPage(int tag) const {
  auto it = pages_.find(tag);
  return it == pages_.end() ? nullptr : it->second.page;
}

void SettingViewController::resignAllSettingVCTextFieldToBecomeInValid() {
  shell_->resignAllSettingVCTextFieldToBecomeInValid();
}

// Throws away the old buttons and builds one per item in the given order. The buttons start
// unchecked; setButtonOn turns them on.
void SettingViewController::setMenu(const std::vector<MenuItem>& items) {
  // A rebuild may come from inside a click: the old buttons go once that has returned.
  for (auto& [tag, button] : buttons_) {
    if (!button) continue;
    // Until the delayed deletion the old button is hidden and has no name, so it is neither seen
    // nor found in place of the new one.
    button->hide();
    button->setObjectName(QString());
    button->deleteLater();
  }
  buttons_.clear();
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    auto* button = new zo::shell::TbxButton(qs(item.text), leftV_);
    button->setObjectName(item.name);
    button->openMouseOverflowEvent();
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(zo::shell::theme::font(13));
    button->setStyleSheet(kMenuButtonStyle);
    // The position follows the place in the list, not the tag: the third item (i = 2) starts at
    // 13.89 + 2 × 37.5 = 88.89, so a left-out item leaves no gap.
    button->setGeometry(
        QRectF(kButtonX, kButtonTop + double(i) * kButtonStep, kButtonWidth, kButtonHeight).toRect());
    int tag = item.tag;
    // The click has already flipped the checkable button, so its state is corrected from the
    // shell. The button is looked up again by tag because the menu may have been rebuilt during
    // the call.
    connect(button, &QPushButton::clicked, this, [this, tag] {
      shell_->clickToPresentSetItem(tag);
      // A click on the page on show leaves its button on.
      setButtonOn(tag, shell_->buttonOn(tag));
    });
    button->show();
    buttons_[item.tag] = button;
  }
}

void SettingViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The menu column is pinned to the left, top and bottom; the page area takes the rest.
  leftV_->setGeometry(0, 0, kMenuWidth, height());
  // In a window narrower than the menu the page area gets width 0 instead of a negative one.
  rightV_->setGeometry(kMenuWidth, 0, std::max(0, width() - kMenuWidth), height());
}

// A tag without a button is ignored, as a page can be current while the menu has no item for it.
void SettingViewController::setButtonOn(int tag, bool on) {
  if (zo::shell::TbxButton* button = menuButton(tag)) button->setChecked(on);
}

void SettingViewController::showPage(int tag) {
  if (QWidget* page = pageWidget(tag)) rightV_->setCurrentWidget(page);
}

// Describes the menu as drawn, with "on" read from the buttons themselves, next to the shell's own
// view of the current page and its flags.
QJsonObject SettingViewController::shotSection() const {
  QJsonArray menu;
  for (const MenuItem& item : shell_->items()) {
    zo::shell::TbxButton* button = menuButton(item.tag);
    menu.append(
        QJsonObject{{"name", item.name}, {"text", qs(item.text)}, {"on", button && button->isChecked()}});
  }
  const MenuItem* current = nullptr;
  // Searches allItems() rather than the items in the menu, so the current page is named even if
  // its item is not listed.
  for (const MenuItem& item : SettingShell::allItems())
    if (item.tag == shell_->currentTag()) current = &item;
  return QJsonObject{{"menu", menu},
                     {"current", current ? current->name : ""},
                     {"active", shell_->active()},
                     {"needLiveShowRefresh", shell_->isNeedLiveShowRefrenshData}};
}

// Hands the same object over twice, as the page and through the setting field, so the receiver can
// reach its settings interface without a cast.
zo::shell::MadePage makeSettingViewController(zo::app::AppServices& services) {
  auto* page = new SettingViewController(services, SettingPageMakers::standard());
  zo::shell::MadePage made{page};
  made.setting = page;
  return made;
}

}  // namespace zo::settings
