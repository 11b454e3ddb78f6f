// ZoCameraPeer with a simulated device: faults of every request, the device's answers, the
// session's watcher (restarts, drops, alarm events on channel 4).
#include <chrono>
#include <thread>

#include "sdk/control/ZoFraming.h"
#include "tools/sim/ZoCameraPeer.h"

namespace {

constexpr int kCmdLogin = 0x1000;
constexpr int kCmdLoginOld = 0x481B;
constexpr uint32_t kCmdAlarmEvent = 0xF004;
constexpr int kWatchMs = 20;
constexpr int kFlushWaitMs = 2000;
constexpr int kLingerMs = 1000;
constexpr int kTimeOut = -3;

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string ZoCameraPeer::currentUser() const {
  return config_.device ? config_.device->user() : config_.user;
}

std::string ZoCameraPeer::currentPass() const {
  return config_.device ? config_.device->password() : config_.pass;
}

void ZoCameraPeer::armDrop(Session& s, const char* event) {
  if (config_.dropAfterSeconds <= 0 || config_.dropAfterEvent != event || s.dropAtMs != 0) return;
  s.dropAtMs = nowMs() + int64_t(config_.dropAfterSeconds * 1000);
}

void ZoCameraPeer::watch(Session& s, const std::atomic<bool>& stop, const std::atomic<bool>& done) {
  ZoSimDevice* device = config_.device.get();
  int alarmsSeen = s.alarmsAtStart;
  while (!done) {
    int64_t dropAt = s.dropAtMs;
    if (stop || (device && device->generation() != s.generation) || (dropAt != 0 && nowMs() >= dropAt))
      s.end = true;
    if (device) {
      device->tick();
      int alarms = device->alarms();
      // Alarms raised while the login was under way are sent once it is done.
      if (alarms > alarmsSeen && s.loggedIn && !s.end) {
        // A device event: an IO-control message on channel 4 (channel 0, alarm type 1).
        std::vector<uint8_t> message(kZoIOCtrlHeaderSize + 8, 0);
        ZoIOCtrlHeader h;
        h.command = kCmdAlarmEvent;
        h.length = 8;
        h.encode(message.data());
        zoStore32(message.data() + kZoIOCtrlHeaderSize + 4, 1);
        stack_.write(s.handle, kZoChannelEvent, message.data(), int(message.size()));
        alarmsSeen = alarms;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kWatchMs));
  }
}

bool ZoCameraPeer::deviceCommand(Session& s, uint32_t command, const std::vector<uint8_t>& payload,
                                 int* result, bool* close) {
  ZoSimDevice* device = config_.device.get();
  if (!device) return false;
  const int cmd = int(command);
  if (const ZoSimFault* f = device->fault(cmd)) {
    using K = ZoSimFault::Kind;
    switch (f->kind) {
      case K::Silent:
        *result = 0;
        return true;
      case K::Drop:
        *result = 0;
        *close = true;
        return true;
      case K::Refuse:
        *result = reply(s, command, -1, {});
        return true;
      case K::Status:
        *result = reply(s, command, f->value, {});
        return true;
      case K::Delay:
        std::this_thread::sleep_for(std::chrono::milliseconds(f->value));
        break;
      case K::Size:
        s.sizeOverride = f->value;
        break;
      case K::NeverLast:
        break;
    }
  }
  if (cmd == kCmdLogin || cmd == kCmdLoginOld || !device->answers(cmd)) return false;
  ZoSimAnswer a = device->handle(s.index, cmd, payload);
  if (a.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
  *result = 0;
  if (!a.reply) return true;
  if (a.status < 0) {
    *result = reply(s, command, a.status, {});
  } else {
    for (std::vector<uint8_t>& packet : a.packets) {
      *result = reply(s, command, a.status, std::move(packet));
      if (*result < 0) break;
    }
  }
  if (a.closeAfter) {
    // The reply goes out before the connection closes: the send queue drains, then the session
    // stays open a moment (a close drops what the stack has not yet delivered), reading nothing
    // more, unless the client closes first.
    uint32_t written = 0, readable = 0;
    for (int waited = 0; waited < kFlushWaitMs; waited += 10) {
      if (stack_.bufferCheck(s.handle, kZoChannelIOCtrl, &written, &readable) != 0 || written == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto lingerUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLingerMs);
    uint8_t scratch[256];
    while (std::chrono::steady_clock::now() < lingerUntil) {
      int len = int(sizeof scratch);
      int rc = stack_.read(s.handle, kZoChannelIOCtrl, scratch, &len, 50);
      if (rc != 0 && rc != kTimeOut && len <= 0) break;
    }
    *close = true;
  }
  return true;
}
