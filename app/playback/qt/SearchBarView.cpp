/*
 * Binds the search bar's widgets to a SearchBarModel: a user's action goes to a model setter, and
 * the model's `changed` callback runs refresh(), which writes the lists, selections, day, times
 * and enabled state back from the model. The model is therefore the one source of truth, and it
 * has to outlive this view, whose destructor still writes to it. While refresh() runs, refreshing_
 * keeps the date and time editors from sending those values back.
 */
#include "app/playback/qt/SearchBarView.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zo::playback {

namespace {

QTime qtTime(const TimeOfDay& t) { return QTime(t.hour, t.minute, t.second); }
TimeOfDay ofQt(const QTime& t) { return TimeOfDay{t.hour(), t.minute(), t.second()}; }

// Refills a pop-up only when its items changed (a refresh within its own signal keeps it whole).
void setItems(QComboBox* box, const QStringList& texts, const QStringList& data) {
  // The count is compared first, so the loop's indexes are valid in both lists. Data counts too:
  // if devices A and B, both titled "Cam", become A and C, the texts match but the pop-up is still
  // refilled.
  bool same = box->count() == texts.size();
  for (int i = 0; same && i < box->count(); ++i)
    same = box->itemText(i) == texts[i] && (data.isEmpty() || box->itemData(i).toString() == data[i]);
  if (same) return;
  // Clearing loses the selection, so refresh() sets the current index after each call.
  box->clear();
  for (int i = 0; i < texts.size(); ++i) box->addItem(texts[i], data.isEmpty() ? QVariant() : data[i]);
}

}  // namespace

// The style selects by object name, so the name must be set before this call; the border then
// stays off the child widgets.
void SearchBarView::styleBar(QWidget* bar) {
  bar->setAttribute(Qt::WA_StyledBackground, true);
  bar->setStyleSheet(
      QString("#%1 { background-color: rgb(33, 50, 62); border: 1px solid black; }").arg(bar->objectName()));
}

QLabel* SearchBarView::caption(const char* text, QWidget* bar) {
  auto* label = new QLabel(QString::fromUtf8(text), bar);
  label->setStyleSheet("color: rgb(170, 170, 170); background: transparent;");
  return label;
}

SearchBarView::SearchBarView(SearchBarModel& model, const QString& prefix, QWidget* parent)
    : QWidget(parent), model_(model) {
  setObjectName(prefix + "SearchBar");
  type_ = new QComboBox(this);
  device_ = new QComboBox(this);
  day_ = new QDateEdit(this);
  day_->setDisplayFormat("yyyy-MM-dd");
  day_->setCalendarPopup(true);
  start_ = new QTimeEdit(this);
  end_ = new QTimeEdit(this);
  for (QTimeEdit* t : {start_, end_}) t->setDisplayFormat("HH:mm:ss");
  search_ = new QPushButton(QString::fromUtf8("搜索"), this);
  type_->setObjectName(prefix + "Type");
  device_->setObjectName(prefix + "Device");
  day_->setObjectName(prefix + "Day");
  start_->setObjectName(prefix + "Start");
  end_->setObjectName(prefix + "End");
  search_->setObjectName(prefix + "Search");

  styleBar(this);
  auto* form = new QFormLayout;
  form->setContentsMargins(4, 4, 4, 4);
  form->addRow(type_);
  // The device's caption stands on a row of its own: the pop-up keeps the bar's width for the name.
  form->addRow(caption(kDeviceCaption, this));
  form->addRow(device_);
  form->addRow(caption(kDayCaption, this), day_);
  form->addRow(caption(kStartCaption, this), start_);
  form->addRow(caption(kEndCaption, this), end_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(form);
  layout->addWidget(search_);

  // `activated` fires only for a user's choice, not for setCurrentIndex(), so the two pop-ups need
  // no refreshing_ check.
  connect(type_, &QComboBox::activated, this, [this](int index) { model_.setTypeIndex(index); });
  connect(device_, &QComboBox::activated, this, [this](int index) { model_.setDeviceIndex(index); });
  // `dateChanged` fires for setDate() as well; unchecked, a refresh would call the model's setter
  // halfway through.
  connect(day_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    if (!refreshing_) model_.setCurrentDate(CalendarDay{d.year(), d.month(), d.day()});
  });
  connect(start_, &QTimeEdit::timeChanged, this, [this](const QTime& t) {
    if (!refreshing_) model_.setStartTime(ofQt(t));
  });
  connect(end_, &QTimeEdit::timeChanged, this, [this](const QTime& t) {
    if (!refreshing_) model_.setEndTime(ofQt(t));
  });
  connect(search_, &QPushButton::clicked, this, [this] { model_.clickToSearchTheVideo(); });
  // The callback captures this view, so the destructor clears it.
  model_.changed = [this] { refresh(); };
  refresh();
}

SearchBarView::~SearchBarView() { model_.changed = nullptr; }

void SearchBarView::refresh() {
  refreshing_ = true;
  QStringList types;
  for (const std::string& t : model_.typeTitles()) types << QString::fromStdString(t);
  setItems(type_, types, {});
  type_->setCurrentIndex(model_.typeIndex());
  const auto& uids = model_.deviceUIDArr();
  const auto& names = model_.devNameArr();
  // One entry per device, in order: two devices of one name stay two entries.
  QStringList shown, data;
  for (size_t i = 0; i < uids.size(); ++i) {
    // A device with a missing or empty name shows its UID: UIDs {A, B} with names {"Door"} give
    // "Door" and "B".
    shown << QString::fromStdString(i < names.size() && !names[i].empty() ? names[i] : uids[i]);
    data << QString::fromStdString(uids[i]);
  }
  setItems(device_, shown, data);
  // The model's index fits the pop-up directly because no device is skipped or merged above.
  device_->setCurrentIndex(model_.deviceIndex());
  const CalendarDay& d = model_.currentDate();
  day_->setDate(QDate(d.year, d.month, d.day));
  start_->setTime(qtTime(model_.startTime()));
  end_->setTime(qtTime(model_.endTime()));
  for (QWidget* w : std::initializer_list<QWidget*>{type_, device_, day_, start_, end_, search_})
    w->setEnabled(model_.controlsEnabled());
  refreshing_ = false;
}

}  // namespace zo::playback
