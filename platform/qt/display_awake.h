// Keeps the display from going to sleep while the client runs. On a desktop session this asks the
// session's screensaver service over D-Bus to inhibit blanking; without a session bus (a server, a
// test run) it logs once and does nothing. The inhibition lasts until release() or the end of the
// process (the bus drops it when our connection closes).
#pragma once

#include <cstdint>
#include <string>

namespace zo::qt {

class DisplayAwake {
 public:
  enum class Result { Inhibited, NoSessionBus, ServiceMissing, Refused };

  DisplayAwake() = default;
  DisplayAwake(const DisplayAwake&) = delete;
  DisplayAwake& operator=(const DisplayAwake&) = delete;
  ~DisplayAwake() = default;  // deliberately keeps the inhibition: it is meant for the whole run

  // Takes the assertion; `application` and `reason` are shown by desktop power settings.
  Result take(const std::string& application, const std::string& reason);
  // Lifts it again (no-op when not held).
  void release();

  bool held() const { return cookie_ != 0; }
  Result lastResult() const { return last_; }

 private:
  uint32_t cookie_ = 0;
  Result last_ = Result::NoSessionBus;
};

const char* toString(DisplayAwake::Result result);

}  // namespace zo::qt
