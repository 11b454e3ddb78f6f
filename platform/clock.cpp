/*
 * Reads the steady and system clocks, converts local time under one lock, and hands out a
 * replaceable clock through an atomic pointer.
 */
#include "platform/clock.h"

#include <atomic>
#include <mutex>

namespace zo::clock {

int64_t monotonicMs() {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int64_t wallMs() {
  return std::chrono::duration_cast<Millis>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int64_t wallSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {
std::mutex& timeZoneLock() {
  static std::mutex m;
  return m;
}
}  // namespace

bool localTime(std::time_t t, std::tm& out) {
  // tzset rewrites zone data shared by the whole process, so it and the conversion stay under one
  // lock.
  std::lock_guard<std::mutex> guard(timeZoneLock());
  ::tzset();  // cheap when nothing changed: the zone file is only looked at
  return localtime_r(&t, &out) != nullptr;
}

std::time_t makeLocalTime(std::tm& fields) {
  std::lock_guard<std::mutex> guard(timeZoneLock());
  // Also normalises the caller's fields: 32 January comes back as 1 February.
  return std::mktime(&fields);  // mktime re-reads the zone itself
}

// The clock:: prefix picks the free function; without it the method would call itself.
int64_t Source::monotonicMs() const { return clock::monotonicMs(); }
int64_t Source::wallMs() const { return clock::wallMs(); }

namespace {
const Source gRealSource;
std::atomic<const Source*> gSource{nullptr};
}  // namespace

const Source& source() {
  // Acquire pairs with the release in setSource, so a reader sees a fully built source.
  const Source* s = gSource.load(std::memory_order_acquire);
  return s ? *s : gRealSource;
}

void setSource(const Source* s) { gSource.store(s, std::memory_order_release); }

}  // namespace zo::clock
