// The live grid: every pane of the largest mode built once (objectNames "livePane0" ...), placed
// by hand from the core's layouts on resize and on every change of mode, pane shown alone, status
// bar or picture fit (never at paint). One GL window under the panes draws every picture through a
// viewport per pane; pictures reach it through one pane slot per pane (the newest picture kept, at
// most one draw waiting). The window covers only the pictures it shows: each pane's border, status
// bar and notice stay out of it, so they show, and so does every widget of the same window stacked
// above the grid (the application's notice, the grid-size chooser), except those marked see-through
// (Overlays::kSeeThroughProperty: the film under dialogs, the click cover of a blocking notice),
// which would otherwise take the pictures away; the window lays a see-through overlay's colour over
// its pictures itself (the film's whitish veil). The grid takes the mouse: a click or right click
// selects the pane strictly around it (a click in a gap selects nothing), a double click reports its
// pane, and the release that ends a double click is swallowed.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/ZoPaneSlot.h"
#include "app/core/ZoRenderObjects.h"
#include "app/liveview/core/geometry/PictureFit.h"

class ZoPaneGridGLWindow;

namespace zo::liveview::qt {

class LiveShowSingleView;

class LiveTotalView : public QWidget {
  Q_OBJECT
 public:
  // `post` hands a draw to the main queue (the pane slots' hand-off). The grid holds the panes the
  // core's grid model builds for the largest mode `largestMode`, so every pane of the model has its
  // widget and no widget is left without one.
  LiveTotalView(zo::core::ZoPaneSlot::Post post, int largestMode, QWidget* parent = nullptr);
  ~LiveTotalView() override;

  // The shared GL objects; without valid ones every pane says it cannot show video. Until they are
  // given the grid has no GL surface and draws nothing.
  void setRenderObjects(const ZoRenderObjects& objects);

  int paneCount() const { return int(panes_.size()); }
  LiveShowSingleView* pane(int position) const;
  // The pictures of pane `position` go here (any thread may offer).
  std::shared_ptr<zo::core::ZoPaneSlot> paneSlot(int position) const;

  void setMode(int mode);
  int mode() const { return mode_; }
  // Shows pane `position` alone over the whole grid (-1: back to the mode's layout).
  void showPaneAlone(int position);
  int paneShownAlone() const { return alone_; }
  void setSelectedPane(int position);
  int selectedPane() const { return selected_; }
  void setShowStatusBar(bool show);
  // The video size and fit of pane `position`'s camera (0 x 0 until known). A picture of another
  // size changes the size itself.
  void setPaneVideo(int position, int videoWidth, int videoHeight, PictureFit fit);
  void setPaneFit(int position, PictureFit fit);
  // Pane `position`'s camera left it: a waiting picture is not drawn, the last one goes, the pane
  // shows black and its video size is forgotten.
  void clearPane(int position);
  // Pictures pane `position` has drawn, those its slot or the grid's paint queue let go undrawn
  // because newer ones came behind them, and the size of the last one.
  long long paneDrawnFrames(int position) const;
  long long paneReplacedFrames(int position) const;
  QSize paneVideoSize(int position) const;

  // The camera of pane `position` reports live video (or not). A pane whose camera plays but has
  // drawn no picture for `staleAfterMs` says "无视频" over its last picture until pictures come again.
  void setPaneExpectsVideo(int position, bool live);
  // The state of a camera that is not playing ("离线", ...), shown over the pane's last picture so it
  // is never taken for live video; empty when the camera plays.
  void setPaneStateText(int position, const QString& text);
  void setStaleAfterMs(int ms);
  static constexpr int kStaleAfterMs = 5000;

  // Where pane `position` and its video are, in this widget's coordinates (empty when not shown).
  QRect paneRect(int position) const;
  QRect videoRect(int position) const;
  // New pictures drawn so far, over all panes.
  long long drawCount() const;

  // A click (kind 0) or right click (kind 1) on pane `position` (-1: no pane).
  std::function<void(int position, int kind)> onClick;
  std::function<void(int position)> onDoubleClick;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  struct Video {
    int width = 0;
    int height = 0;
    PictureFit fit = PictureFit::kKeepAspect;
  };
  struct Health {
    bool expectsVideo = false;
    bool stale = false;
    qint64 lastDrawMs = 0;
    QString stateText;
  };
  void drawn(int position, const ZoPixelBufferRef& picture);
  void makeSurface();
  void checkStale();
  void updateNotice(int position);
  void relayout();
  void updateSurfaceMask();
  // Where widgets stacked above the grid lie over it (this widget's coordinates), and where
  // see-through overlays lay their colour over it (`veil`, `veilColour`: the topmost one's); watches
  // every widget that could come to lie there (the siblings of this widget and of its ancestors).
  QRegion coveredByOthers(QRegion* veil, QColor* veilColour);
  int paneAt(const QPointF& point) const;
  void select(int position);

  // Qt owns the GL window (it is a child of the native window of this widget's window) and may
  // destroy it: the pointer then reads null until makeSurface() has made the next one.
  QPointer<ZoPaneGridGLWindow> gl_;
  QWidget* glHost_ = nullptr;  // the window container that places gl_ in this widget
  ZoRenderObjects objects_;    // what the GL window draws with
  std::vector<LiveShowSingleView*> panes_;
  std::vector<std::shared_ptr<zo::core::ZoPaneSlot>> slots_;
  std::vector<Video> video_;
  std::vector<Health> health_;
  bool glMissing_ = false;
  QElapsedTimer clock_;
  QTimer* staleTimer_ = nullptr;
  int staleAfterMs_ = kStaleAfterMs;
  std::vector<Rect> frames_;  // in the core's coordinates, by position
  std::vector<QRect> videoRects_;
  int mode_ = 0;
  int alone_ = -1;
  int selected_ = 0;
  bool showStatusBar_ = true;
  bool swallowRelease_ = false;
};

}  // namespace zo::liveview::qt
