// The twelve pages of a navigator build. The five camera pages follow the page frame (the alarm and
// SD card pages are their own; the others, until theirs come, frame stand-ins that show which
// camera they are bound to and send nothing). The picture, video and audio pages and the
// placeholders are layouts only: no menu item or button leads to them, they talk to no camera.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "app/settings/core/ParamNavigator.h"
#include "app/settings/core/ParamPage.h"
#include "app/settings/qt/SettingPages.h"

namespace zo::settings {

// A camera page still to come: the frame's visit, with its title and bound camera on show.
class ParamStandInPage : public QWidget, public ParamPage {
  Q_OBJECT
 public:
  ParamStandInPage(const QString& objectName, const QString& title, Deps deps, QWidget* parent = nullptr);
  int visits = 0;

 protected:
  void buildViews() override;
  void dropViews() override;

 private:
  QString title_;
  QPointer<QLabel> label_;
};

// A page nothing shows that only keeps its camera (video, audio, network until their pages come).
class BoundStandInPage : public QWidget, public BoundPage {
  Q_OBJECT
 public:
  BoundStandInPage(const QString& objectName, QWidget* parent = nullptr);
};

// "智能追踪": a check box and "设置"/"获取" buttons that do nothing; made on each show.
class PicutreSettingsViewController : public QWidget, public BoundPage {
  Q_OBJECT
 public:
  explicit PicutreSettingsViewController(QWidget* parent = nullptr);
  void activate() override;
  void deactivate() override;
};

// One 300 × 300 button with no action, made once with the page; a leaving removes it for good.
class OneButtonPlaceholderPage : public QWidget, public BoundPage {
  Q_OBJECT
 public:
  OneButtonPlaceholderPage(const QString& objectName, const QString& title, QWidget* parent = nullptr);
  void deactivate() override;
};

// A fresh set of the twelve pages for the navigator.
ParamNavigator::PageSet makeParamPages(const SettingContext& context);

}  // namespace zo::settings
