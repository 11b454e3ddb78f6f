// The live panes as plain widgets until the drawn grid comes: one pane widget per pane of the
// core's grid ("livePane<position>"), with its status line and the host of its camera's video view,
// and per camera its one video view and the tap that hands its decoded pictures to the pane's
// slot (only the newest picture waits, one draw at a time).
#pragma once

#include <QFrame>
#include <QLabel>
#include <map>
#include <memory>
#include <string>

#include "app/core/ZoPaneSlot.h"
#include "app/liveview/core/LiveGrid.h"
#include "sdk/control/ZoCamera.h"

class MyDefCamera;
class ZoSubMTKView;
struct ZoRenderObjects;

namespace zo::liveview {

class LivePaneWidget : public QFrame {
  Q_OBJECT
 public:
  LivePaneWidget(int64_t position, QWidget* parent = nullptr);
  void showPane(const LivePane& pane, bool selected);
  QWidget* pictureHost() const { return host_; }
  QLabel* statusLabel() const { return label_; }
  int64_t position() const { return position_; }
  // Run on a click (select) and a double click.
  std::function<void(int64_t)> onClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int64_t position_;
  QLabel* label_;
  QLabel* icons_;
  QWidget* host_;
};

// One camera's video view and the picture tap registered on its camera.
class CameraVideo : private CameraIOSessionProtocol {
 public:
  CameraVideo(std::shared_ptr<MyDefCamera> camera, const ZoRenderObjects* render, bool retina);
  ~CameraVideo() override;
  ZoSubMTKView* view() const { return view_.get(); }
  // Moves the view into `host` (or out of every pane with null) and sizes it to the host.
  void placeIn(QWidget* host);
  int drawnFrames() const { return drawn_; }
  int videoWidth() const { return width_; }
  int videoHeight() const { return height_; }

 private:
  void CallBackVideo(ZoCamera* camera, const ZoPixelBufferRef& buffer, int width, int height) override;
  std::shared_ptr<MyDefCamera> camera_;
  std::unique_ptr<ZoSubMTKView> view_;
  std::shared_ptr<zo::core::ZoPaneSlot> slot_;
  int drawn_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace zo::liveview
