// Pacing of remote-playback pictures by their own timestamps on a monotonic clock. The first
// picture anchors the pair (timestamp, clock time); each later picture is due at the anchor's
// clock time plus its timestamp's distance from the anchor's. A picture that would be due more
// than a second ahead, or that comes more than half a second late (a jump in the recording, a
// pause, a stall of the link), anchors anew instead of making the viewer wait or rush. A picture
// taken with several more already queued behind it means the decoder itself has fallen behind (a
// late start, a stall of this machine): it goes at once and anchors anew, so the queue drains
// instead of holding a lasting backlog that the receive thread's backlog rule would thin out.
#pragma once

#include <cstdint>

#include "sdk/control/ZoStamp.h"

class ZoPlaybackPacer {
 public:
  static constexpr int64_t kMaxAheadUs = 1000000;
  static constexpr int64_t kMaxLateUs = 500000;
  // Entries queued behind a picture from which it is not held back: well below the 11 at which
  // the receive thread starts dropping pictures, and above the few a burst of the link brings.
  static constexpr int kMaxBehind = 5;

  // Microseconds to wait before handing on the picture stamped `timestampMs` (ms), seen at `nowUs`
  // on a monotonic clock with `behind` entries queued after it; 0 when it is due or anchors anew.
  int64_t wait(uint32_t timestampMs, int64_t nowUs, int behind = 0) {
    if (anchored_ && behind < kMaxBehind) {
      int64_t distanceUs = int64_t(zoStampDiffMs(timestampMs, anchorMs_)) * 1000;
      int64_t waitUs = anchorUs_ + distanceUs - nowUs;
      if (distanceUs >= 0 && waitUs <= kMaxAheadUs && waitUs >= -kMaxLateUs) return waitUs > 0 ? waitUs : 0;
    }
    anchored_ = true;
    anchorMs_ = timestampMs;
    anchorUs_ = nowUs;
    return 0;
  }
  // The next picture anchors anew (a new stream size, a jump).
  void reset() { anchored_ = false; }

 private:
  bool anchored_ = false;
  uint32_t anchorMs_ = 0;
  int64_t anchorUs_ = 0;
};

// What the video decode thread keeps for a playback between pictures.
struct ZoPlaybackGate {
  ZoPlaybackPacer pacer;
  bool started = false;  // the 36-byte form: a frame with the start flag has come
};
