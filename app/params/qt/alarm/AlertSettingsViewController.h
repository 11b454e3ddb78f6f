// The alarm page's widgets ("报警设置"): four boxes whose controls show the page's form and write
// the operator's changes back into it; every decision is AlertSettings'. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/params/core/alarm/AlertSettings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zo::params {

class AlertSettingsViewController : public QWidget, public AlertSettings {
  Q_OBJECT
 public:
  AlertSettingsViewController(Deps deps, AppCameraOf appCamera, QWidget* parent = nullptr);

 protected:
  void makeViews() override;
  void dropViews() override;
  void showForm(const AlertForm& form) override;
  void showDialog(const std::string& message) override;

 private:
  void makeMotionBox();
  void makeVoiceBox();
  void makeExternalBox();
  void makeLinkageBox();

  QPointer<QCheckBox> motion_, external_, email_, ftpPicture_, ftpVideo_, relay_, sdPicture_, sdVideo_,
      sound_;
  QPointer<QComboBox> sensitivity_, relayTime_, preset_, soundType_, soundDuration_;
  QPointer<QRadioButton> voiceOn_, voiceOff_, alwaysOpen_, alwaysClosed_;
  QPointer<QLineEdit> volume_;
};

}  // namespace zo::params
