/*
 * Builds the host widget and ties the device page to it. The page is created as the host's child
 * with a callback that turns a change into the refresh flag plus the block; resizeEvent places
 * menu and page side by side. The factory hands out one object in two roles, as the page widget
 * and as its settings interface.
 */
#include "app/devices/qt/DeviceManageHost.h"

#include "app/devices/core/DeviceTexts.h"
#include "app/devices/qt/DeviceManageViewController.h"
#include "app/shell/qt/Theme.h"

namespace zo::devices {

DeviceManageViewController* makeDeviceManagePage(zo::app::AppServices& services,
                                                 std::function<void()> refresh, QWidget* parent) {
  return new DeviceManageViewController(services, std::move(refresh), parent);
}

DeviceManageHost::DeviceManageHost(zo::app::AppServices& services, QWidget* parent) : QWidget(parent) {
  setObjectName("settingVC");
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet("#settingVC { background-color: rgb(24, 36, 46); }");
  menu_ = new QPushButton(QString::fromUtf8(text::kManageMenu), this);
  menu_->setObjectName("devices");
  menu_->setFont(zo::shell::theme::font(15));
  menu_->setStyleSheet("color: white; background-color: rgb(59, 149, 253); border: none;");
  page_ = makeDeviceManagePage(
      services,
      [this] {
        // The flag goes up before the block runs, so a block that reads it already sees the
        // change.
        setIsNeedLiveShowRefrenshData(true);
        if (finalNeedLiveShowRefrenshDataBlock) finalNeedLiveShowRefrenshDataBlock();
      },
      this);
  connect(menu_, &QPushButton::clicked, page_, [this] { page_->show(); });
}

void DeviceManageHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  constexpr int kMenuWidth = 160;
  menu_->setGeometry(0, 0, kMenuWidth, 40);
  page_->setGeometry(kMenuWidth, 0, width() - kMenuWidth, height());
}

zo::shell::MadePage makeDeviceManageHost(zo::app::AppServices& services) {
  auto* host = new DeviceManageHost(services);
  zo::shell::MadePage made{host};
  made.setting = host;
  return made;
}

}  // namespace zo::devices
