// The parameter navigator "参数设置": the region/device tree, the five item buttons and the page
// area, drawing what ParamNavigator decides. A click on a row (left or right) chooses it. Above the
// item column it names the chosen device and its connection state, updated as it changes.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "app/core/CameraEvents.h"
#include "app/settings/core/ParamNavigator.h"
#include "app/settings/qt/PageScrollArea.h"
#include "app/settings/qt/SettingPages.h"
#include "app/shell/qt/CommonWidgets.h"
#include "app/shell/qt/ShotSource.h"
#include "app/shell/qt/ThemedTables.h"

namespace zo::settings {

class ParametersViewController : public QWidget,
                                 public SubPage,
                                 public zo::shell::ShotSource,
                                 private ParamNavigator::View,
                                 private zo::shell::OutlineViewMouseRightClickDelegate {
  Q_OBJECT
 public:
  // `makePages` makes the twelve pages of a build (frame stand-ins where a page is still to come).
  ParametersViewController(const SettingContext& context, std::function<ParamNavigator::PageSet()> makePages,
                           QWidget* parent = nullptr);
  ~ParametersViewController() override;

  void activate() override { navigator_->activate(); }
  void deactivate() override { navigator_->deactivate(); }
  void endEditing() override { navigator_->resignAllParamsVCTextFieldToBecomeInValid(); }

  ParamNavigator& navigator() { return *navigator_; }
  zo::shell::DeviceListOutlineView* outLineV() const { return outLineV_; }
  QStackedWidget* rightV() const { return pageArea_->stack(); }
  PageScrollArea* pageArea() const { return pageArea_; }
  QLabel* chosenDeviceLabel() const { return chosenDevice_; }
  zo::shell::TbxButton* itemButton(int tag) const;
  // Test hook (zo-drive's `invoke`): puts the page of the chosen row's set with that objectName on
  // show, also one that no item leads to. False while the navigator is not on show or without such
  // a page.
  Q_INVOKABLE bool showPageForTests(const QString& pageName);

  // --- ShotSource ---
  QString shotSectionName() const override { return "params"; }
  QJsonObject shotSection() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // --- ParamNavigator::View ---
  void showTree(const std::shared_ptr<DevItem>& root) override;
  void setHighlight(const std::shared_ptr<DevItem>& node) override;
  void setItemButtons(int onTag) override;
  void showPage(ParamPageKind kind, BoundPage* page) override;
  void clear() override;
  // --- OutlineViewMouseRightClickDelegate ---
  void outlineViewMouseRightToMenuForRows(zo::shell::DeviceListOutlineView* outline,
                                          const QModelIndexList& rows) override;

  void chooseIndex(const QModelIndex& index);
  void showChosenDevice();
  void layoutColumns();

  SettingContext context_;
  std::unique_ptr<ParamNavigator> navigator_;
  QWidget* leftV_ = nullptr;
  zo::shell::DeviceListOutlineView* outLineV_ = nullptr;
  QStandardItemModel* model_ = nullptr;
  std::vector<std::shared_ptr<DevItem>> rows_;  // the node of each model row, by its stored index
  QWidget* middleTotalV_ = nullptr;
  QLabel* chosenDevice_ = nullptr;
  PageScrollArea* pageArea_ = nullptr;
  std::map<int, QPointer<zo::shell::TbxButton>> items_;
  zo::app::CameraEvents::Subscription states_;
};

}  // namespace zo::settings
