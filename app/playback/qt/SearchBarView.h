// The recording search bar of the playback pages: thin widgets over SearchBarModel (type and
// device pop-ups, the day, the start and end time, the search button), on the bar's own dark
// background with light captions. The widgets write the
// operator's choices into the model and show the model again after each change. Every control has
// an objectName: `prefix` followed by "Type", "Device", "Day", "Start", "End" or "Search".
#pragma once

#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QWidget>

#include "app/playback/core/SearchBarModel.h"

class QLabel;

namespace zo::playback {

class SearchBarView : public QWidget {
  Q_OBJECT
 public:
  SearchBarView(SearchBarModel& model, const QString& prefix, QWidget* parent = nullptr);
  ~SearchBarView() override;

  // Shows the model's state again (lists, choices, enabled state).
  void refresh();

  // The captions of the device (on a row of its own above its pop-up), day, start and end rows (the
  // type pop-up has none).
  static constexpr const char* kDeviceCaption = "选择通道:";
  static constexpr const char* kDayCaption = "选择日期:";
  static constexpr const char* kStartCaption = "起始时间:";
  static constexpr const char* kEndCaption = "结束时间:";
  // The bar's look, for a bar with an objectName (both playback pages' bars), and a caption on it.
  static void styleBar(QWidget* bar);
  static QLabel* caption(const char* text, QWidget* bar);

  QComboBox* typePopUp() const { return type_; }
  QComboBox* devicePopUp() const { return device_; }
  QDateEdit* dayEdit() const { return day_; }
  QTimeEdit* startEdit() const { return start_; }
  QTimeEdit* endEdit() const { return end_; }
  QPushButton* searchButton() const { return search_; }

 private:
  SearchBarModel& model_;
  QComboBox* type_ = nullptr;
  QComboBox* device_ = nullptr;
  QDateEdit* day_ = nullptr;
  QTimeEdit* start_ = nullptr;
  QTimeEdit* end_ = nullptr;
  QPushButton* search_ = nullptr;
  bool refreshing_ = false;
};

}  // namespace zo::playback
