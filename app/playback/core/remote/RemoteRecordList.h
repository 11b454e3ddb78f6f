// The recording list of one search, built from the camera's list packets in arrival order. The
// packet that starts a list empties what is shown; later packets gather entries without showing
// them; the last packet prunes the gathered entries (length outside 1 s to 1000 s) and shows the
// whole list at once.
#pragma once

#include <vector>

#include "app/playback/core/remote/OnlineVideoItem.h"
#include "app/playback/core/remote/RemoteWire.h"

namespace zo::remote {

class RemoteRecordList {
 public:
  // `alarmOnly`: keep only alarm recordings (type 2).
  void begin(bool alarmOnly);

  struct Step {
    bool reload = false;    // what is shown changed
    bool finished = false;  // the last packet came
  };
  Step add(const RecordListReply& packet);

  // The rows on show.
  const std::vector<OnlineVideoItem>& shown() const { return shown_; }
  // Entries of the packets so far that were dropped because their date-time was no date-time.
  size_t unreadable() const { return unreadable_; }
  void clear();

 private:
  bool alarmOnly_ = false;
  std::vector<OnlineVideoItem> gathered_;
  std::vector<OnlineVideoItem> shown_;
  size_t unreadable_ = 0;
};

}  // namespace zo::remote
