// The settings page of the main window: the 200-px menu column on the left (five items, six while
// the run log is on) and the page area on its right, showing one page at a time. It draws what
// SettingShell decides and forwards every click to it; the main window's two activation calls
// reach the page on show through it.
#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <QWidget>
#include <map>
#include <memory>

#include "app/settings/core/SettingShell.h"
#include "app/settings/qt/SettingPages.h"
#include "app/shell/core/Pages.h"
#include "app/shell/qt/CommonWidgets.h"
#include "app/shell/qt/PageTable.h"
#include "app/shell/qt/ShotSource.h"

namespace zo::settings {

class SettingViewController : public QWidget,
                              public zo::shell::SettingPage,
                              public zo::shell::ShotSource,
                              private SettingShell::View {
  Q_OBJECT
 public:
  static constexpr int kMenuWidth = 200;

  SettingViewController(zo::app::AppServices& services, SettingPageMakers makers, QWidget* parent = nullptr);
  ~SettingViewController() override;

  SettingShell& shell() { return *shell_; }
  QWidget* leftV() const { return leftV_; }
  QStackedWidget* rightV() const { return rightV_; }
  zo::shell::TbxButton* menuButton(int tag) const;
  // The page of a menu tag, and the two pages no menu item leads to.
  QWidget* pageWidget(int tag) const;
  SubPage* subPage(int tag) const;
  QWidget* videoManageVC() const { return videoManageVC_; }
  QWidget* alarmLinkageVC() const { return alarmLinkageVC_; }

  // --- SettingPage ---
  bool isNeedLiveShowRefrenshData() const override { return shell_->isNeedLiveShowRefrenshData; }
  void setIsNeedLiveShowRefrenshData(bool on) override { shell_->isNeedLiveShowRefrenshData = on; }
  void resignAllSettingVCTextFieldToBecomeInValid() override;
  void settingPageDidShow() override { shell_->activate(); }
  void settingPageWillLeave() override { shell_->deactivate(); }

  // --- ShotSource ---
  QString shotSectionName() const override { return "settings"; }
  QJsonObject shotSection() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // --- SettingShell::View ---
  void setMenu(const std::vector<MenuItem>& items) override;
  void setButtonOn(int tag, bool on) override;
  void showPage(int tag) override;

  void addAllChildVCs(zo::app::AppServices& services, SettingPageMakers makers);

  std::unique_ptr<SettingShell> shell_;
  QWidget* leftV_ = nullptr;
  QStackedWidget* rightV_ = nullptr;
  std::map<int, QPointer<zo::shell::TbxButton>> buttons_;
  std::map<int, MadeSubPage> pages_;
  QWidget* videoManageVC_ = nullptr;
  QWidget* alarmLinkageVC_ = nullptr;
};

// The settings row of the shell's page table.
zo::shell::MadePage makeSettingViewController(zo::app::AppServices& services);

}  // namespace zo::settings
