#include "app/settings/qt/SettingPages.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/devices/qt/DeviceManageHost.h"
#include "app/devices/qt/DeviceManageViewController.h"
#include "app/settings/qt/OtherManageViewController.h"
#include "app/settings/qt/ParamPages.h"
#include "app/settings/qt/ParametersViewController.h"
#include "app/settings/qt/UserManageViewController.h"
#include "app/settings/qt/VersionViewController.h"
#include "app/shell/qt/Theme.h"

namespace zo::settings {

namespace {
const char* kPageBackground = "background-color: rgb(33, 50, 62);";
}

// Only direct children are collected, as deeper ones go with their parents. A layout is not a
// widget, so one set on the page stays. Hiding takes the old controls off the screen at once,
// before their delayed deletion.
void dropContent(QWidget* page) {
  for (QWidget* child : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->deleteLater();
  }
}

StandInPage::StandInPage(const QString& objectName, const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName(objectName);
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QString("#%1 { %2 }").arg(objectName, kPageBackground));
  auto* label = new QLabel(title, this);
  label->setObjectName(objectName + "Title");
  label->setAlignment(Qt::AlignCenter);
  label->setFont(zo::shell::theme::font(24, true));
  label->setStyleSheet("color: rgb(123, 151, 180);");
  (new QVBoxLayout(this))->addWidget(label);
}

BackgroundOnlyPage::BackgroundOnlyPage(const QString& objectName, QWidget* parent) : QWidget(parent) {
  setObjectName(objectName);
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QString("#%1 { %2 }").arg(objectName, kPageBackground));
}

SettingPageMakers SettingPageMakers::standard() {
  SettingPageMakers makers;
  // The device manager follows its own showing and hiding; its saved changes take the relay.
  makers.devManage = [](const SettingContext& context) {
    QWidget* page = zo::devices::makeDeviceManagePage(context.services, context.refresh, nullptr);
    // The null interface means there is nothing for the settings shell to activate or deactivate
    // here.
    return MadeSubPage{page, nullptr};
  };
  makers.users = [](const SettingContext& context) {
    auto* page = new UserManageViewController(context);
    return MadeSubPage{page, page};
  };
  makers.other = [](const SettingContext& context) {
    auto* page = new OtherManageViewController(context);
    return MadeSubPage{page, page};
  };
  makers.params = [](const SettingContext& context) {
    // The context is captured by value because the navigator calls this function after the maker
    // has returned. The copy still refers to the same AppServices, which must outlive the page.
    auto* page = new ParametersViewController(context, [context] { return makeParamPages(context); });
    return MadeSubPage{page, page};
  };
  makers.version = [](const SettingContext& context) {
    auto* page = new VersionViewController(context);
    return MadeSubPage{page, page};
  };
  makers.runLog = [](const SettingContext& context) {
    auto* page = new RunLogViewController(context);
    return MadeSubPage{page, page};
  };
  return makers;
}

}  // namespace zo::settings
