// What the remote playback page shows, as the controller tells it. Every call has a do-nothing
// default; the Qt page implements what it shows and tests record the calls.
#pragma once

#include <string>
#include <vector>

namespace zo::remote {

class RemotePlaybackView {
 public:
  virtual ~RemotePlaybackView() = default;
  // The list: the rows to show (the short type name and the title of each recording).
  virtual void showRows(const std::vector<std::string>& /*rows*/) {}
  virtual void setSearchEnabled(bool) {}
  // The window's blocking notice box ("搜索中……"), and taking it away.
  virtual void showBusy(const std::string& /*text*/) {}
  virtual void hideBusy() {}
  virtual void notice(const std::string& /*text*/) {}
  virtual void longNotice(const std::string& /*text*/) {}

  // The video pane: bound to a camera's pictures (empty UID: none) and shown or hidden.
  virtual void bindPane(const std::string& /*uid*/) {}
  virtual void setPaneVisible(bool) {}
  // A state shown over the pane's last picture ("无视频"); empty: none.
  virtual void setPaneNotice(const std::string& /*text*/) {}
  // The control bar.
  virtual void setReadout(const std::string& /*text*/) {}
  virtual void setProgress(double /*percent*/) {}
  // Whether the pause/play button shows the pause image (a recording plays).
  virtual void setPauseImage(bool) {}
  virtual void setPauseButtonBlocked(bool) {}
  // A recording is opening (started, no first picture yet): pause and snapshot are unavailable.
  virtual void setOpening(bool) {}
  virtual bool isProgressSliderMoving() const { return false; }
  virtual bool isSoundOffSelected() const { return false; }
  // The sound button shown off (true) or on.
  virtual void setSoundOffSelected(bool) {}
};

}  // namespace zo::remote
