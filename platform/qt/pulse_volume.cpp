// Reads the default sink's volume from a PulseAudio server with libpulse's own main loop, bounded
// by a short wait so that a server that does not answer never holds up the launch.
#include <pulse/pulseaudio.h>

#include <chrono>

#include "platform/qt/system_volume.h"

namespace zo::qt {

namespace {

constexpr auto kWait = std::chrono::milliseconds(1500);  // longest the launch waits for a server

struct Query {
  pa_context* context = nullptr;
  bool done = false;
  std::optional<double> level;
};

void onSink(pa_context*, const pa_sink_info* info, int eol, void* data) {
  auto* q = static_cast<Query*>(data);
  if (eol != 0 || !info) {
    q->done = true;
    return;
  }
  q->level = double(pa_cvolume_avg(&info->volume)) / double(PA_VOLUME_NORM);
}

void onServer(pa_context* c, const pa_server_info* info, void* data) {
  auto* q = static_cast<Query*>(data);
  if (!info || !info->default_sink_name) {
    q->done = true;
    return;
  }
  pa_operation* op = pa_context_get_sink_info_by_name(c, info->default_sink_name, onSink, q);
  if (op)
    pa_operation_unref(op);
  else
    q->done = true;
}

void onState(pa_context* c, void* data) {
  auto* q = static_cast<Query*>(data);
  switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY: {
      pa_operation* op = pa_context_get_server_info(c, onServer, q);
      if (op)
        pa_operation_unref(op);
      else
        q->done = true;
      break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      q->done = true;
      break;
    default:
      break;
  }
}

class PulseVolumeSource : public VolumeSource {
 public:
  std::optional<double> volume() override {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return std::nullopt;
    Query q;
    q.context = pa_context_new(pa_mainloop_get_api(loop), "mirvane");
    if (q.context) {
      pa_context_set_state_callback(q.context, onState, &q);
      if (pa_context_connect(q.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) q.done = true;
      auto end = std::chrono::steady_clock::now() + kWait;
      while (!q.done && std::chrono::steady_clock::now() < end) {
        // Blocks at most 50 ms per turn, so the deadline holds.
        if (pa_mainloop_prepare(loop, 50 * 1000) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0)
          break;
      }
      pa_context_set_state_callback(q.context, nullptr, nullptr);
      pa_context_disconnect(q.context);
      pa_context_unref(q.context);
    }
    pa_mainloop_free(loop);
    return q.done ? q.level : std::nullopt;
  }
};

}  // namespace

std::unique_ptr<VolumeSource> pulseVolumeSource() { return std::make_unique<PulseVolumeSource>(); }

}  // namespace zo::qt
