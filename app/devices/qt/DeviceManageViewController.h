// The device-management page: the LAN list on the left, the nine manage buttons, the region/device
// tree on the right. It shows what the page's core (DeviceManager, LanList) holds and forwards the
// operator's actions to it; the dialogs are the page's own form dialogs and the shell's notices.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QStandardItemModel>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>

#include "app/core/AppServices.h"
#include "app/devices/core/DeviceManager.h"
#include "app/devices/core/LanList.h"
#include "app/shell/qt/ShotSource.h"
#include "app/shell/qt/ThemedTables.h"

namespace zo::shell {
class DeviceListOutlineView;
class CustomTableView;
class TbxButton;
}  // namespace zo::shell

namespace zo::devices {

class DeviceTreeModel;
class DevMangeListItemCellDelegate;

class DeviceManageViewController : public QWidget,
                                   public DeviceManageView,
                                   public zo::shell::ShotSource,
                                   public zo::shell::OutlineViewMouseRightClickDelegate {
  Q_OBJECT
 public:
  // `refresh` runs after every change of a region or device (the live view reloads its devices).
  DeviceManageViewController(zo::app::AppServices& services, std::function<void()> refresh,
                             QWidget* parent = nullptr);
  ~DeviceManageViewController() override;

  DeviceManager& manager() { return *manager_; }
  LanList& lanList() { return *lan_; }
  zo::shell::DeviceListOutlineView* outLineV() const { return outline_; }
  zo::shell::CustomTableView* leftSearchDevTabV() const { return lanTable_; }
  zo::shell::TbxButton* button(int tag) const { return buttons_[tag]; }

  // The page is shown or left (the host calls these; show and hide events do too).
  void aboutToShow();
  void aboutToHide();

  // DeviceManageView
  void notice(const std::string& text) override;
  void longNotice(const std::string& text) override;
  void treeChanged() override;

  // ShotSource
  QString shotSectionName() const override { return "devices"; }
  QJsonObject shotSection() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void clickToManageRegionOrDeviceByButton(int tag);
  void addNewRegion();
  void modifyTheRegion();
  void openRegionDialog(const Node& region);
  void enterTheDeviceUID();
  void modifyTheDevice();
  void openDeviceDialog(const Node& device);
  void askToDelete(bool regions);
  void addNewDevice();
  void outLineViewDoubleClick(const QModelIndex& index);
  // A press or right click on a row: its node is highlighted, the scroll offsets kept. A right
  // click shows no menu.
  void highlightRow(const QModelIndex& index);
  void outlineViewMouseRightToMenuForRows(zo::shell::DeviceListOutlineView* outline,
                                          const QModelIndexList& rows) override;
  void reloadLanTable();
  void showNextNotice();
  void dialogClosed();
  void expandAll();

  zo::app::AppServices& services_;
  std::unique_ptr<DeviceManager> manager_;
  std::unique_ptr<LanList> lan_;
  DeviceTreeModel* model_ = nullptr;
  DevMangeListItemCellDelegate* delegate_ = nullptr;
  zo::shell::DeviceListOutlineView* outline_ = nullptr;
  zo::shell::CustomTableView* lanTable_ = nullptr;
  QStandardItemModel* lanModel_ = nullptr;
  QLabel* lanState_ = nullptr;
  zo::shell::TbxButton* buttons_[9] = {};
  // Notices wait their turn: one is on show at a time, over whatever dialog is open.
  std::deque<std::pair<bool, std::string>> notices_;
  QPointer<QWidget> noticeOnShow_;
  std::vector<std::string> noticesShown_;  // every notice text so far (the shot reports them)
  bool shown_ = false;
};

}  // namespace zo::devices
