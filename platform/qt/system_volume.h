// The desktop's output volume, as the client reads it once at launch and saves it. The client
// never writes it: its volume sliders set the client's own output level (per camera and per
// player), so nothing is put back at exit either.
//
// The reading comes from the default output of a PulseAudio server (PipeWire's PulseAudio server
// included) where one answers; otherwise the client takes full volume, silently.
#pragma once

#include <memory>
#include <optional>

namespace zo::qt {

// Where the level comes from. Each reading may find nothing (no server, no output).
class VolumeSource {
 public:
  virtual ~VolumeSource() = default;
  virtual std::optional<double> volume() = 0;  // raw level as the output reports it (1 = full)
};

// The default sink's volume (the mean over its channels) through PulseAudio; nothing when no
// server answers within a short wait.
std::unique_ptr<VolumeSource> pulseVolumeSource();

class SystemVolume {
 public:
  explicit SystemVolume(std::unique_ptr<VolumeSource> source = pulseVolumeSource());

  // 0…1; 1 when nothing answers; 0 when the output reports a value outside 0…1.
  float get();

 private:
  std::unique_ptr<VolumeSource> source_;
};

}  // namespace zo::qt
