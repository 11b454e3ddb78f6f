// The preferences page "其他管理": the largest live grid, auto-connect at launch and the five
// storage folders, built anew each time the page comes on show (so an unsaved choice is gone) and
// dropped when it leaves.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "app/settings/core/Preferences.h"
#include "app/settings/core/SubPage.h"
#include "app/settings/qt/FolderMenu.h"
#include "app/settings/qt/SettingPages.h"
#include "app/shell/qt/CommonWidgets.h"

namespace zo::settings {

class OtherManageViewController : public QWidget, public SubPage {
  Q_OBJECT
 public:
  explicit OtherManageViewController(const SettingContext& context, QWidget* parent = nullptr);
  ~OtherManageViewController() override;

  void activate() override;
  void deactivate() override;

  // --- For tests and scripts ---
  QComboBox* picNumPopBtn() const { return picNum_PopBtn_; }
  QCheckBox* autoConnectBtn() const { return luanchAutoConnectAllDev_Btn_; }
  QPushButton* saveBtn() const { return saveBtn_; }
  FolderMenu& folderMenu() { return folderMenu_; }

 private:
  void setUpPathInfosViews();
  void saveBtnPress();
  void showLongNotice(const QString& message);

  zo::app::AppServices& services_;
  std::unique_ptr<Preferences> prefs_;
  FolderMenu folderMenu_;
  QPointer<zo::shell::CircleBorderView> border_Paths_V_;
  QPointer<QComboBox> picNum_PopBtn_;
  QPointer<QCheckBox> luanchAutoConnectAllDev_Btn_;
  QPointer<QPushButton> saveBtn_;
};

}  // namespace zo::settings
