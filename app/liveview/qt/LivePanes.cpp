// The live page's panes: the drawn grid over the core's pane model, each camera's pictures routed
// to the slot of the pane it is shown in, and the page's `shot` section.
#include <QJsonArray>
#include <QTreeView>

#include "app/liveview/core/NodeStates.h"
#include "app/liveview/qt/LiveShowViewController.h"
#include "app/liveview/qt/LiveTreeModel.h"
#include "app/liveview/qt/LiveVideoTap.h"
#include "app/liveview/qt/grid/LiveShowSingleView.h"
#include "app/liveview/qt/grid/LiveTotalView.h"
#include "app/model/MyDefCamera.h"

namespace zo::liveview {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }

// A default QRect comes out as all zeros, which is how a pane with no place on screen is reported.
QJsonObject rectJson(const QRect& r) {
  return QJsonObject{{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}};
}
}  // namespace

// Runs once, from the first showEvent, when core_ and right_ already exist. Until then total_ is
// null, and the other methods here test for that before they touch the grid.
void LiveShowViewController::buildGrid() {
  zo::Scheduler* scheduler = services_.scheduler;
  // The lambda captures the scheduler pointer itself, not the page, so posting a task never goes
  // through `this`.
  total_ =
      new qt::LiveTotalView([scheduler](std::function<void()> task) { scheduler->post(std::move(task)); },
                            core_->largestGridMode(), right_);
  total_->setRenderObjects(services_.render.objects);
  total_->setShowStatusBar(services_.preferences->boolean("ShowStatusBar"));
  // A negative position means the click hit no pane: the selection stays as it was, but the bar is
  // still refreshed and kind 1 still opens the menu. Selecting comes before the menu because the
  // menu's items act on the selected pane.
  total_->onClick = [this](int position, int kind) {
    if (position >= 0) core_->grid().select(position);
    refreshBar();
    if (kind == 1) openPaneMenu(position);
  };
  total_->onDoubleClick = [this](int position) { core_->paneDoubleClicked(position); };
  // Earlier calls skipped the grid because total_ was null, so the columns are placed again to
  // give it its geometry before the panes are filled and shown.
  placeColumns();
  showAllPanes();
  total_->show();
}

// Brings the whole grid in line with the core: first mode, lone pane and selection, then each
// pane's content. It does nothing before buildGrid has made the grid, so callers need not check.
void LiveShowViewController::showAllPanes() {
  if (!total_) return;
  const LiveGrid& grid = core_->grid();
  total_->setMode(int(grid.mode()));
  total_->showPaneAlone(int(grid.alonePosition()));
  total_->setSelectedPane(int(grid.selectedPosition()));
  for (const LivePane& pane : grid.panes()) showPane(pane.position);
}

// Empty means there is nothing to lay over the picture: the pane has no device, the device has no
// node in the core's list, or the node is online.
QString LiveShowViewController::paneStateText(const LivePane& pane) const {
  const std::string uid = core_->paneDeviceUid(pane);
  if (uid.empty()) return {};
  const auto node = core_->nodeOf(uid);
  if (!node || node->devConctState == kNodeOnline) return {};
  return QString::fromUtf8(nodeStateText(node->devConctState));
}

// The position must exist both in the core's grid and as a widget; otherwise the call is ignored.
void LiveShowViewController::showPane(int64_t position) {
  const LivePane* pane = core_->grid().pane(position);
  qt::LiveShowSingleView* view = total_ ? total_->pane(int(position)) : nullptr;
  if (!pane || !view) return;
  using Icon = qt::LiveShowSingleView::Icon;
  view->setLabelText(qs(pane->label));
  view->setIcon(Icon::kTalk, qs(pane->talkIcon));
  view->setIcon(Icon::kListen, qs(pane->listenIcon));
  view->setIcon(Icon::kAlarm, qs(pane->alarmIcon));
  view->setIcon(Icon::kRecord, qs(pane->recordIcon));
  total_->setPaneStateText(int(position), paneStateText(*pane));
  total_->setPaneExpectsVideo(int(position), pane->camera && pane->camera->isNowLiveShow);
  // Only a pane without a camera is cleared here. One whose camera has merely stopped keeps its
  // last picture beneath the state text.
  if (!pane->camera) total_->clearPane(int(position));
  fitPane(position);
}

void LiveShowViewController::fitPane(int64_t position) {
  const LivePane* pane = core_->grid().pane(position);
  if (!pane || !total_ || !pane->camera) return;
  total_->setPaneFit(int(position),
                     pane->camera->isAutoSizeModel ? PictureFit::kKeepAspect : PictureFit::kFill);
}

void LiveShowViewController::paneChanged(int64_t position) { showPane(position); }

// Each camera uid has one tap, made on the first bind and redirected on later ones. When a camera
// moves from pane 2 to pane 5, pane 2 is cleared, videoPane_ records 5 and the tap then feeds slot
// 5. Binding it again to pane 5 clears nothing, so the picture stays.
void LiveShowViewController::bindCamera(const std::shared_ptr<MyDefCamera>& camera, int64_t position) {
  auto& tap = taps_[camera->uid()];
  if (!tap) tap = std::make_unique<LiveVideoTap>(camera);
  auto at = videoPane_.find(camera->uid());
  if (at != videoPane_.end() && at->second != position && total_) total_->clearPane(int(at->second));
  videoPane_[camera->uid()] = position;
  // A camera placed beyond the panes (-1) hands its pictures nowhere.
  tap->sendTo(total_ ? total_->paneSlot(int(position)) : nullptr);
}

// The tap stays in taps_ with no target, ready for the next bindCamera; only the videoPane_ entry
// is removed.
void LiveShowViewController::unbindCamera(const std::shared_ptr<MyDefCamera>& camera) {
  auto it = taps_.find(camera->uid());
  // The tap lets go of the slot before the pane may be cleared below.
  if (it != taps_.end()) it->second->sendTo(nullptr);
  auto at = videoPane_.find(camera->uid());
  if (at == videoPane_.end()) return;
  // The pane keeps its last picture only while it still shows this camera (under its state text).
  const LivePane* pane = core_->grid().pane(at->second);
  if (total_ && (!pane || !pane->holds(camera->uid()))) total_->clearPane(int(at->second));
  // Erased last, because the pane's position is read through this iterator above.
  videoPane_.erase(at);
}

// --- shot ---

QJsonObject LiveShowViewController::shotSection() const {
  QJsonArray rows;
  // Walks the tree in display order without recursion: the front entry is taken and its children
  // go in ahead of its siblings. For a root with A and B, where A has child a, the rows are root,
  // A, a, B with depths 0, 1, 2, 1.
  std::vector<std::pair<QModelIndex, int>> pending{{model_->index(0, 0), 0}};
  while (!pending.empty()) {
    auto [index, depth] = pending.front();
    pending.erase(pending.begin());
    if (!index.isValid()) continue;
    const DevItem* node = model_->nodeAt(index);
    QJsonObject row{{"label", index.data().toString()},
                    {"icon", index.data(LiveTreeModel::IconNameRole).toString()},
                    {"depth", depth}};
    // Only device rows get a "state" key; region rows and the state rows beneath devices go
    // without.
    if (node && !node->isNodeAsRegion() && !node->isDevConctStateItem)
      row["state"] = QString::fromUtf8(nodeStateText(node->devConctState));
    rows << row;
    std::vector<std::pair<QModelIndex, int>> children;
    for (int r = 0; r < model_->rowCount(index); ++r)
      children.push_back({model_->index(r, 0, index), depth + 1});
    pending.insert(pending.begin(), children.begin(), children.end());
  }
  QJsonArray panes;
  const LiveGrid& grid = core_->grid();
  for (int64_t p = 0; p < grid.visibleCount(); ++p) {
    // The dereference relies on every position below visibleCount() having a pane in the core's
    // grid.
    const LivePane& pane = *grid.pane(p);
    QJsonObject out{{"position", int(p)},
                    {"uid", pane.camera ? qs(pane.camera->uid()) : QString()},
                    {"label", qs(pane.label)},
                    {"icons", QJsonArray{qs(pane.talkIcon), qs(pane.listenIcon), qs(pane.alarmIcon),
                                         qs(pane.recordIcon)}},
                    {"wantsLive", pane.isNeedLiveShow},
                    // 1 once the camera counts as playing (its first picture reported): a double
                    // click on a pane that does not play yet is ignored.
                    {"playing", pane.camera && pane.camera->isNowLiveShow ? 1 : 0}};
    // These defaults are reported as they stand while there is no grid: zero rectangles and
    // counts, but a video size of -1 by -1, since a default QSize is invalid rather than zero.
    QRect picture, frame;
    QSize video;
    long long drawn = 0, replaced = 0;
    QString notice;
    if (total_) {
      // Pane rectangles are relative to the grid, while the section reports them relative to the
      // window. With the grid at (240, 40), a pane at (10, 20) is reported at (250, 60).
      const QPoint origin = total_->mapTo(window(), QPoint(0, 0));
      // A pane with an empty rectangle keeps zeros for both frame and picture instead of an empty
      // rectangle shifted to the grid's origin.
      if (!total_->paneRect(int(p)).isEmpty()) {
        frame = total_->paneRect(int(p)).translated(origin);
        picture = total_->videoRect(int(p)).translated(origin);
      }
      drawn = total_->paneDrawnFrames(int(p));
      replaced = total_->paneReplacedFrames(int(p));
      video = total_->paneVideoSize(int(p));
      if (auto* view = total_->pane(int(p))) notice = view->notice();
    }
    // Where the camera's pictures went: drawn, let go on the way from the slot to the paint, let
    // go at the render hand-off, dropped before decoding.
    out["drawnFrames"] = double(drawn);
    out["replacedFrames"] = double(replaced);
    // Without a camera these four keys are absent, which sets an empty pane apart from a camera
    // that has received nothing yet.
    if (pane.camera) {
      const ZoCamera::LiveStatistics s = pane.camera->liveStatistics();
      out["receivedFrames"] = double(s.received);
      out["decodedFrames"] = double(s.decoded);
      out["droppedFrames"] = double(s.dropped);
      out["handOffDroppedFrames"] = double(s.handOffDropped);
    }
    out["videoWidth"] = video.width();
    out["videoHeight"] = video.height();
    out["pane"] = rectJson(frame);
    out["picture"] = rectJson(picture);
    out["notice"] = notice;
    panes << out;
  }
  // The bar's buttons and volume, and the sound of the camera listened to.
  QJsonObject bar;
  // Before the bar is built its object lacks the button, volume and settling keys.
  if (bar_) {
    const std::pair<const char*, BarButton> buttons[] = {{"talk", BarButton::kTalk},
                                                         {"listen", BarButton::kListen},
                                                         {"record", BarButton::kRecord},
                                                         {"snapshot", BarButton::kSnapshot},
                                                         {"gridSize", BarButton::kGridSize}};
    for (const auto& [name, button] : buttons) bar[name] = bar_->isSelected(button);
    bar["volume"] = double(bar_->sliderValue());
    bar["settling"] = bar_->sliderPending();
  }
  // "sound" is present only while a camera is being listened to, and does not depend on the bar
  // existing.
  if (const auto& listener = core_->listeningCam())
    bar["sound"] = QJsonObject{{"uid", qs(listener->uid())},
                               {"blocksPlayed", double(listener->soundBlocksPlayed())},
                               {"gain", double(listener->soundGain())}};
  // "alone" is -1 when there is no grid. "leftColumn" tells what is on screen, so it is false in
  // full screen even while leftShown_ stays true. The recording and PTZ parts are used unchecked
  // because the constructor makes them and only the destructor resets them.
  return QJsonObject{{"tree", rows},
                     {"bar", bar},
                     {"panes", panes},
                     {"mode", int(grid.mode())},
                     {"selected", int(grid.selectedPosition())},
                     {"alone", total_ ? total_->paneShownAlone() : -1},
                     {"fullScreen", fullScreen_},
                     {"leftColumn", leftShown_ && !fullScreen_},
                     {"notice", core_->noticeUp()},
                     {"recording", recordingParts_->shotSection()},
                     {"ptz", ptzParts_->shotSection()}};
}

}  // namespace zo::liveview
