// The four-pane playback area of the local playback page: a title line over four panes in a
// two-by-two grid, or the selected pane enlarged over the whole area (a double click toggles), each
// pane holding its GL video view as a child and hiding or showing it. Panes are placed by the pane
// arithmetic's y-up rectangles, converted here to the widget's top-down ones. A pane's video view is
// named "localPaneVideo<k>" while a frame of its file is on screen. Clicks select the pane
// strictly containing the point and are reported; the pictures are drawn through each pane's slot.
// Main thread only.
#pragma once

#include <QLabel>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "app/core/ZoPaneSlot.h"
#include "app/core/ZoRenderObjects.h"
#include "app/playback/core/PaneMath.h"

class ZoSubMTKView;

namespace zo::playback {

class LocalVideoPlayBackView : public QWidget {
  Q_OBJECT
 public:
  LocalVideoPlayBackView(const ZoRenderObjects* render, bool retina, QWidget* parent = nullptr);
  ~LocalVideoPlayBackView() override;

  // (pane hit or -1, right click, the point in this widget).
  std::function<void(int pane, bool rightClick, QPoint at)> onClick;
  // A pane double-clicked (before the layout toggles).
  std::function<void(int pane)> onDoubleClick;

  int selected() const { return selected_; }
  bool isBigShowState() const { return big_; }
  void setFullScreen(bool on);
  // "[本地回放] [通道 01]" or, with device and file, "[本地回放] [通道 01] [设备：UID] [文件：TEXT]".
  void setTitle(int channel, const std::string& uid, const std::string& file);
  QString title() const { return title_->text(); }

  QWidget* pane(int k) const { return panes_[static_cast<size_t>(k)]; }
  // The picture of pane k shown (from its next drawn picture on) or hidden; fitted to the video's size (0:
  // the whole pane).
  void showPicture(int k, bool shown);
  void fitPicture(int k, int videoW, int videoH, bool keepAspect);
  // Hands a decoded picture to pane k's slot (any thread).
  void offer(int k, const ZoPixelBufferRef& picture);
  // Any thread: how large pane `k` draws its pictures, in device pixels ({0, 0}: at any size).
  ZoDrawnSize drawnSize(int k) const;
  // Drops pane k's waiting picture (its file ended).
  void clearPictures(int k);
  long long drawnFrames(int k) const { return drawn_[static_cast<size_t>(k)]; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void layOut();
  void select(int k);
  PaneRects rects() const;
  int hit(QPoint at) const;

  const ZoRenderObjects* render_;
  bool retina_ = false;
  QLabel* title_ = nullptr;
  std::array<QWidget*, kPaneCount> panes_{};
  std::array<ZoSubMTKView*, kPaneCount> views_{};
  std::array<std::shared_ptr<zo::core::ZoPaneSlot>, kPaneCount> slots_{};
  std::array<long long, kPaneCount> drawn_{};
  std::array<bool, kPaneCount> wanted_{};
  std::array<int, kPaneCount> drawsAtShow_{};  // the surface's drawings when its picture was shown
  struct Fit {
    int w = 0;
    int h = 0;
    bool keep = true;
  };
  std::array<Fit, kPaneCount> fits_{};
  int selected_ = 0;
  bool big_ = false;
  bool fullScreen_ = false;
  bool secondClick_ = false;  // the release after a double-click press changes nothing
};

}  // namespace zo::playback
