// The camera's network page: a layout only. No item of the navigator leads to it; it keeps the
// camera it is given, talks to no camera and makes its one button ("网络设置", no action) the
// first time it is shown. Leaving removes the button for good.
#pragma once

#include <QWidget>

#include "app/settings/core/ParamPage.h"

namespace zo::params {

class NetWorkSettingsViewController : public QWidget, public zo::settings::BoundPage {
  Q_OBJECT
 public:
  explicit NetWorkSettingsViewController(QWidget* parent = nullptr);
  void activate() override;
  void deactivate() override;

 private:
  bool loaded_ = false;
};

}  // namespace zo::params
