// The video and audio pages: layouts only. They read nothing from the camera, send nothing and keep
// nothing; their "设置" and "获取" buttons do nothing. Their controls are made anew on each show.
// No navigator item leads to them.
#pragma once

#include <QWidget>

#include "app/settings/core/ParamPage.h"

namespace zo::params {

// "视频编码" and "视频参数".
class VideoSettingsViewController : public QWidget, public zo::settings::BoundPage {
  Q_OBJECT
 public:
  explicit VideoSettingsViewController(QWidget* parent = nullptr);
  void activate() override;
  void deactivate() override;
};

// "音频设置": the two volume fields keep at most three characters.
class AudioSettingsViewController : public QWidget, public zo::settings::BoundPage {
  Q_OBJECT
 public:
  explicit AudioSettingsViewController(QWidget* parent = nullptr);
  void activate() override;
  void deactivate() override;
};

}  // namespace zo::params
