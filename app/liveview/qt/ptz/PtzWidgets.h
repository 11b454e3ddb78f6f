// The pieces both PTZ panels are made of: the preset list's model (256 rows), the pad and function
// buttons, the preset buttons, and the three blocks a panel reports its presses through. Every
// control has an objectName ("ptzPad0".."ptzPad8", "ptzFunction0".."ptzFunction5",
// "ptzPresetCall", "ptzPresetSet", "ptzPresetDelete", "ptzPresetList") and its tag as the
// property "tag", so a script presses them as a person would: one action per click, none on a hold.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <QWidget>
#include <functional>

#include "app/liveview/core/ptz/PtzPanels.h"

namespace zo::shell {
class TbxButton;
}

namespace zo::liveview {

struct PtzBlocks {
  std::function<void(int index)> direction;
  std::function<void(int index)> function;
  std::function<void(int button, int selectRowNum)> preset;
};
// Blocks that hand every press to `control` (which outlives the panel).
PtzBlocks ptzBlocksFor(ptz::PtzControl& control);

class PresetListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
};

// The nine pad and six function buttons in `page`, placed by `padFrame` and `functionFrame`
// (frames in Qt coordinates of the page).
void addPadButtons(QWidget* page, const std::function<QRectF(int)>& padFrame,
                   const std::function<QRectF(int)>& functionFrame, const PtzBlocks* blocks);
// The three preset buttons; `selectRowNum` is read at each press.
void addPresetButtons(QWidget* page, const std::function<QRectF(int)>& frame, const PtzBlocks* blocks,
                      std::function<int()> selectRowNum);
// The preset list, with `highlightedRow` (-1 for none) selected and scrolled to `offset`;
// `selected` gets each row the operator selects.
QTableView* addPresetList(QWidget* page, const QRectF& frame, PresetListModel* model, int highlightedRow,
                          std::optional<double> offset, std::function<void(int row)> selected);
QRectF qtRect(const ptz::Frame& f, double parentHeight);

}  // namespace zo::liveview
