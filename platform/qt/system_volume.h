// The system output volume, as the client saves it at launch and puts it back at exit. A mixer
// backend reads and writes the default output device; the rules on top of it are the client's:
// values outside 0…1 are ignored, a value below 0.001 mutes instead of setting the level, and a
// level is written together with an unmute.
//
// The operator owns the system volume. The client restores it at exit only when it changed the
// volume itself during the run; otherwise a change the operator made meanwhile would be undone.
#pragma once

#include <memory>
#include <optional>

namespace zo::qt {

// One output device's controls. Each call may fail (no device, no such control).
class Mixer {
 public:
  virtual ~Mixer() = default;
  virtual std::optional<double> volume() = 0;  // raw level as the device reports it
  virtual bool setVolume(double level) = 0;
  virtual bool hasMute() = 0;
  virtual bool setMute(bool muted) = 0;
};

// A machine without a mixer we can reach: reports nothing and changes nothing.
class NullMixer : public Mixer {
 public:
  std::optional<double> volume() override { return std::nullopt; }
  bool setVolume(double) override { return false; }
  bool hasMute() override { return false; }
  bool setMute(bool) override { return false; }
};

class SystemVolume {
 public:
  explicit SystemVolume(std::unique_ptr<Mixer> mixer = std::make_unique<NullMixer>());

  // 0…1; 0 when the device reports nothing or a value outside 0…1.
  float get();
  // Applies the rules above; returns whether anything was written.
  bool set(float value);
  // At exit: puts back `saved` only when set() changed the volume during the run.
  bool restoreIfChanged(float saved);
  bool changedByUs() const { return changedByUs_; }

  Mixer& mixer() { return *mixer_; }

 private:
  std::unique_ptr<Mixer> mixer_;
  bool changedByUs_ = false;
};

}  // namespace zo::qt
