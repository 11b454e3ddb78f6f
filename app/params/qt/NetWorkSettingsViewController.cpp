/*
 * Puts one fixed button on the page at the first activate(), guarded by loaded_, and clears the
 * page in deactivate(); as nothing resets loaded_, a later activate() returns early and leaves the
 * page empty.
 */
#include "app/params/qt/NetWorkSettingsViewController.h"

#include <QPushButton>

#include "app/params/qt/ParamPageLook.h"

namespace zo::params {

NetWorkSettingsViewController::NetWorkSettingsViewController(QWidget* parent) : QWidget(parent) {
  paramPageLook(this, "networkSetVC");
}

void NetWorkSettingsViewController::activate() {
  if (loaded_) return;
  loaded_ = true;
  auto* button = new QPushButton(qs("网络设置"), this);
  button->setObjectName("networkSetVC_button");
  button->setGeometry(10, 20, 300, 300);
  button->show();
}

void NetWorkSettingsViewController::deactivate() {
  // Only direct children are listed, since deleting one takes its own children along; hide() acts
  // at once, while deleteLater() waits for the event loop.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->deleteLater();
  }
}

}  // namespace zo::params
