/*
 * Builds the controls of a PTZ page and wires them to the caller's blocks. The add functions ask
 * the caller for each button's frame while building, then connect its click to a lambda holding
 * the PtzBlocks pointer and the button's index. The blocks are looked up at the click, so they may
 * be assigned after the page is built, but the PtzBlocks object must live as long as the buttons
 * can be clicked.
 */
#include "app/liveview/qt/ptz/PtzWidgets.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QScrollBar>

#include "app/shell/qt/CommonWidgets.h"

namespace zo::liveview {

namespace {
// The index is what the direction block receives, counted from the bottom row up and left to
// right: 0 is bottom left, 4 the untitled centre, 8 top right.
const char* kPadTitles[ptz::kPadButtons] = {"左下", "下", "右下", "左", "", "右", "左上", "上", "右上"};
const char* kFunctionTitles[ptz::kFunctionButtons] = {"焦点前调", "焦点后调", "焦距变大",
                                                      "焦距变小", "光圈放大", "光圈缩小"};
const char* kPresetTitles[ptz::kPresetButtons] = {"调用", "预置", "删除"};
const char* kPresetNames[ptz::kPresetButtons] = {"ptzPresetCall", "ptzPresetSet", "ptzPresetDelete"};
constexpr int kRowHeight = 20;

// Used both to measure a title and in the button's style sheet; if the two differed, titles would
// be split for the wrong text size.
constexpr int kRoundFontPx = 11;

// A title too wide for its round button goes on two lines, halved, instead of being cut at both
// ends (the side panel's buttons are about 30 pixels across; four characters need about 44).
QString roundButtonText(const QString& title, double width) {
  QFont font;
  font.setPixelSize(kRoundFontPx);
  const QFontMetricsF metrics(font);
  // Four pixels are kept free: a button 30 wide leaves 26, so a title of about 44 is split. A
  // single character has nothing to split.
  if (title.size() < 2 || metrics.horizontalAdvance(title) <= width - 4) return title;
  // Rounded up, so an odd character goes to the first line: four give 2 and 2, three give 2 and 1.
  const qsizetype half = (title.size() + 1) / 2;
  return title.left(half) + '\n' + title.mid(half);
}

zo::shell::TbxButton* roundButton(QWidget* page, const QString& title, const QString& name, int tag,
                                  const QRectF& frame) {
  auto* b = new zo::shell::TbxButton(roundButtonText(title, frame.width()), page);
  b->setObjectName(name);
  b->setProperty("tag", tag);
  b->setToolTip(title);
  b->setNoticeText(title);
  b->setGeometry(frame.toRect());
  const int radius = int(frame.width() / 2);
  b->setStyleSheet(
      QString("QPushButton{border-radius:%1px;background:rgb(81,117,141);color:white;font-size:%2px;"
              "padding:0px}"
              "QPushButton:pressed{background:rgb(40,70,90)}")
          .arg(radius)
          .arg(kRoundFontPx));
  if (!title.isEmpty()) b->openMouseOverflowEventAndAlwaysShowNotice();
  b->show();
  return b;
}
}  // namespace

PtzBlocks ptzBlocksFor(ptz::PtzControl& control) {
  return {[&control](int i) { control.direction(i); }, [&control](int i) { control.function(i); },
          [&control](int b, int row) { control.preset(b, row); }};
}

// parentHeight is the height of the widget f lies in, not of f itself; a frame inside a page needs
// the page's height.
QRectF qtRect(const ptz::Frame& f, double parentHeight) {
  const ptz::Frame q = ptz::toQt(f, parentHeight);
  return {q.x, q.y, q.w, q.h};
}

// A table has no child rows, so a valid parent gets 0, as Qt expects of a flat model.
int PresetListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ptz::kPresetRows;
}
int PresetListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant PresetListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= ptz::kPresetRows) return {};
  const std::string name = ptz::presetName(index.row());
  if (role == Qt::DisplayRole)
    return QString::fromStdString(index.column() == 0 ? ptz::presetNumberText(index.row()) : name);
  if (role == Qt::ToolTipRole) return QString::fromStdString(name);
  if (role == Qt::ForegroundRole) return QColor(Qt::white);
  return {};
}

QVariant PresetListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  return section == 0 ? QStringLiteral("序号") : QStringLiteral("预置点名称");
}

void addPadButtons(QWidget* page, const std::function<QRectF(int)>& padFrame,
                   const std::function<QRectF(int)>& functionFrame, const PtzBlocks* blocks) {
  for (int i = 0; i < ptz::kPadButtons; ++i) {
    auto* b = roundButton(page, kPadTitles[i], QString("ptzPad%1").arg(i), ptz::kPadTagBase + i, padFrame(i));
    QObject::connect(b, &QPushButton::clicked, page, [blocks, i] {
      if (blocks && blocks->direction) blocks->direction(i);
    });
  }
  for (int j = 0; j < ptz::kFunctionButtons; ++j) {
    auto* b = roundButton(page, kFunctionTitles[j], QString("ptzFunction%1").arg(j),
                          ptz::kFunctionTagBase + j, functionFrame(j));
    QObject::connect(b, &QPushButton::clicked, page, [blocks, j] {
      if (blocks && blocks->function) blocks->function(j);
    });
  }
}

void addPresetButtons(QWidget* page, const std::function<QRectF(int)>& frame, const PtzBlocks* blocks,
                      std::function<int()> selectRowNum) {
  for (int k = 0; k < ptz::kPresetButtons; ++k) {
    auto* b = new QPushButton(kPresetTitles[k], page);
    b->setObjectName(kPresetNames[k]);
    b->setProperty("tag", ptz::kPresetTagBase + k);
    b->setGeometry(frame(k).toRect());
    b->setStyleSheet("QPushButton{background:rgb(81,117,141);color:white;border-radius:4px}");
    b->show();
    // selectRowNum is copied and called at the press, so button k acts on the row selected then,
    // not at building. It is called without a null test and must be set.
    QObject::connect(b, &QPushButton::clicked, page, [blocks, k, selectRowNum] {
      if (blocks && blocks->preset) blocks->preset(k, selectRowNum());
    });
  }
}

QTableView* addPresetList(QWidget* page, const QRectF& frame, PresetListModel* model, int highlightedRow,
                          std::optional<double> offset, std::function<void(int row)> selected) {
  auto* table = new QTableView(page);
  table->setObjectName("ptzPresetList");
  // The view does not own the model, which must outlive it. This also creates the selection model
  // that the connect below needs.
  table->setModel(model);
  table->setGeometry(frame.toRect());
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(kRowHeight);
  // Makes the scroll bar count pixels instead of rows: with rows 20 high, a value of 100 is five
  // rows down.
  table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  table->setColumnWidth(0, 50);
  table->setColumnWidth(1, int(1450.0 / 11));
  table->setStyleSheet(
      "QTableView{background:rgb(81,117,141);color:white;gridline-color:rgb(60,90,110)}"
      "QTableView::item:selected{background:rgb(200,60,140);color:white}"
      "QHeaderView::section{background:rgb(80,97,126);color:white}");
  if (highlightedRow >= 0) table->selectRow(highlightedRow);
  if (offset) table->verticalScrollBar()->setValue(int(*offset));
  // Connected after the restoring selectRow, so putting the old selection back is not reported as
  // the operator's choice. A click on the row that is already current reports nothing.
  QObject::connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, page,
                   [selected](const QModelIndex& now) {
                     if (now.isValid() && selected) selected(now.row());
                   });
  table->show();
  return table;
}

}  // namespace zo::liveview
