// The SD card and recording page's widgets ("SD卡设置"): the capacity rows, the recording row and
// the week editor over the page's grid; every decision is SDCardSettings'. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/params/core/alarm/SDCardSettings.h"
#include "app/params/qt/alarm/OneWeekRecSelectHalfAnHourView.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zo::params {

class SDCardSettingsViewController : public QWidget, public SDCardSettings {
  Q_OBJECT
 public:
  SDCardSettingsViewController(Deps deps, AppCameraOf appCamera, QWidget* parent = nullptr);
  OneWeekRecSelectHalfAnHourView* weekView() const { return week_; }

 protected:
  void makeViews() override;
  void removeViews() override;
  void showForm(const SDCardForm& form) override;
  void showGrid(const WeekGrid& grid) override;
  void confirm(const std::string& message, std::function<void()> yes) override;
  void showDialog(const std::string& message) override;

 private:
  QPointer<QCheckBox> plan_;
  QPointer<QLabel> streamLabel_, total_, available_;
  QPointer<QComboBox> stream_;
  QPointer<QLineEdit> length_;
  QPointer<QPushButton> getUpper_, getLower_, format_, set_;
  QPointer<OneWeekRecSelectHalfAnHourView> week_;
  std::vector<QPointer<QWidget>> recordingViews_;
};

}  // namespace zo::params
