// The remote page's video pane: a black, bordered frame holding the page's one render view, which
// draws the pictures of the camera whose recording plays. The pictures reach the view through a
// pane slot (only the newest waits, one draw at a time); the view is kept at the pane's size in
// even pixels, and hidden until the controller shows it at the first picture.
#pragma once

#include <QFrame>
#include <QString>
#include <memory>

#include "app/core/ZoPaneSlot.h"

class MyDefCamera;
class QLabel;
class ZoSubMTKView;
struct ZoRenderObjects;

namespace zo::liveview {
class LiveVideoTap;
}

namespace zo::remote {

class OnlinePlayBackShowImageView : public QFrame {
  Q_OBJECT
 public:
  OnlinePlayBackShowImageView(const ZoRenderObjects* render, bool retina, QWidget* parent = nullptr);
  ~OnlinePlayBackShowImageView() override;

  // The camera whose pictures the pane draws; null lets the camera go.
  void setMyCam(std::shared_ptr<MyDefCamera> camera);
  const std::shared_ptr<MyDefCamera>& myCam() const { return myCam_; }
  void setPictureVisible(bool on);
  bool isPictureVisible() const;
  // A state over the picture ("无视频"), in the middle of the pane; empty: none.
  void setNotice(const QString& text);
  QString notice() const;

  // The render view (none before the first camera).
  ZoSubMTKView* showImgV() const { return view_.get(); }
  // Pictures drawn since the camera was set, and the size of the last one.
  int drawnFrames() const { return drawn_; }
  QSize pictureSize() const { return {width_, height_}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitView();
  void placeNotice();

  const ZoRenderObjects* render_;
  bool retina_;
  std::shared_ptr<MyDefCamera> myCam_;
  std::unique_ptr<zo::liveview::LiveVideoTap> tap_;  // hands the camera's pictures to slot_
  std::unique_ptr<ZoSubMTKView> view_;
  std::shared_ptr<zo::core::ZoPaneSlot> slot_;
  QLabel* notice_ = nullptr;
  int drawn_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace zo::remote
