// Time sources. Every interval and time-out uses the monotonic clock; wall-clock time only goes on
// the wire or into files. Tests can install a fake clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace zo::clock {

using Millis = std::chrono::milliseconds;

// Monotonic milliseconds since an arbitrary start.
int64_t monotonicMs();
// Wall-clock seconds and milliseconds since the Unix epoch.
int64_t wallSeconds();
int64_t wallMs();

// Local time of the machine's time zone as it is now, one call at a time. The C library's
// localtime_r keeps the zone it read first for the life of the process, so a zone changed while the
// client runs (the machine's zone set, TZ changed) is re-read first: shown times and new names
// follow it at once instead of whenever something else happens to call mktime.
// localtime_r; false when the time cannot be converted.
bool localTime(std::time_t t, std::tm& out);
// mktime; -1 when the fields do not make a time.
std::time_t makeLocalTime(std::tm& fields);

// A clock that tests can replace. The default forwards to the functions above.
class Source {
 public:
  virtual ~Source() = default;
  virtual int64_t monotonicMs() const;
  virtual int64_t wallMs() const;
};

// A clock that moves only when told to.
class FakeSource : public Source {
 public:
  explicit FakeSource(int64_t startMonotonicMs = 0, int64_t startWallMs = 1'700'000'000'000)
      : mono_(startMonotonicMs), wall_(startWallMs) {}
  int64_t monotonicMs() const override { return mono_; }
  int64_t wallMs() const override { return wall_; }
  void advance(int64_t ms) { mono_ += ms, wall_ += ms; }
  void setWallMs(int64_t ms) { wall_ = ms; }

 private:
  int64_t mono_;
  int64_t wall_;
};

// The process-wide clock used by code that supports injection; setSource(nullptr) restores the
// real one. The caller keeps the source alive while it is installed.
const Source& source();
void setSource(const Source* source);

}  // namespace zo::clock
