// The remote page's double click to the first picture: the page's controller with a real
// application camera logged in to a simulated camera over the in-memory stack, whose SD card holds
// one 640x360 H.264 recording. Next to it, in the same run: the round trip of one playback-control
// request (0x4180, a pause and its resume, each timed from the send to the reply on the main
// queue), the answer to the start itself, the SDK's drain of the playback channel that comes before
// the start is sent (ten quiet reads of 100 ms), and `ffprobe` decoding the first frame of the same
// clip. The first picture includes the drain and the SDK's fixed 20 ms wait before it reports one;
// anything well above the drain plus the round trip plus the decode plus that wait is time the page
// or the camera adds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/core/CameraEvents.h"
#include "app/model/MyDefCamera.h"
#include "app/playback/core/remote/RemotePlaybackController.h"
#include "app/playback/core/remote/RemoteWire.h"
#include "bench/media_bench_util.h"
#include "platform/dispatch.h"
#include "platform/main_queue_scheduler.h"
#include "sdk/p2p/ZoGetUid.h"
#include "sdk/p2p/ZoP2P.h"
#include "sdk/p2p/ZoP2PStack.h"
#include "tools/common/remote_camera_sets.h"
#include "tools/sim/ZoCameraPeer.h"
#include "tools/sim/ZoMemoryStack.h"

namespace {

using namespace std::chrono;
constexpr const char* kUid = "BNCH-000001-ABCDE";
constexpr const char* kDay = "20260503";

bool pumpUntil(const std::function<bool()>& done, milliseconds limit) {
  const auto end = steady_clock::now() + limit;
  while (!done() && steady_clock::now() < end)
    zo::dispatch::runMainUntil([&] { return done(); }, milliseconds(5));
  return done();
}

void BM_DoubleClickToFirstPicture(benchmark::State& state) {
  const std::string home = zo::bench::tempPath("remote-home");
  const std::string sd = zo::bench::tempPath("remote-sd");
  const std::string clip = sd + "/" + kDay + "100000.h264";
  std::filesystem::remove_all(home);
  setenv("ZO_HOME", home.c_str(), 1);
  if (!zo::bench::shell("rm -rf '" + sd + "' && mkdir -p '" + sd +
                        "' && ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -t 10 "
                        "-pix_fmt yuv420p -c:v libx264 -bf 0 -g 25 -f h264 '" +
                        clip + "'")) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  const double ffprobe = zo::bench::timeCommand(
      "ffprobe -v error -select_streams v -read_intervals %+#1 -count_frames -show_entries "
      "stream=nb_read_frames -of csv=p=0 '" +
      clip + "' > /dev/null");

  ZoGetUid().SetRow("BNCH", "BENCHSERVERSTRING-00", "127.0.0.1", 1, "127.0.0.1", 1);
  ZoMemoryStack stack(true);
  ZoCameraPeerConfig config;
  config.uid = kUid;
  config.pass = "123";
  config.sdDir = sd;
  ZoCameraPeer peer(stack, config, nullptr);
  std::atomic<bool> stop{false};
  std::mutex threadsMutex;
  std::vector<std::thread> threads;
  stack.setAcceptHandler([&](const std::string&, int device) {
    std::lock_guard<std::mutex> g(threadsMutex);
    threads.emplace_back([&, device] { peer.serve(device, stop); });
  });
  ZoP2P_SetStack(kZoTransportNative, &stack);
  {
    zo::app::CameraEvents hub;
    zo::MainQueueScheduler queue;
    auto camera = MyDefCamera::create(kUid, "admin", "123");
    camera->attachEvents(hub, queue);
    camera->connect();
    zo::tools::OneCameraSets sets(camera);
    zo::remote::RemotePlaybackView view;
    zo::remote::RemotePlaybackController::Deps deps;
    deps.scheduler = &queue;
    deps.events = &hub;
    deps.cameras = &sets;
    zo::remote::RemotePlaybackController controller(deps, view);
    controller.appear();
    std::optional<steady_clock::time_point> replyAt;
    auto replies = hub.onReply([&](const zo::app::ReplyEvent& e) {
      if (zo::remote::isControlReply(e.command)) replyAt = steady_clock::now();
    });
    if (!pumpUntil([&] { return camera->getConnectState() == ZO_CONNECT_LOGGED_IN; }, seconds(10))) {
      state.SkipWithError("the camera did not log in");
    } else {
      controller.search({true, kUid, "2026-05-03", "00:00:00", "23:59:59", false});
      pumpUntil([&] { return !controller.isSearching(); }, seconds(20));
      if (controller.items().empty()) state.SkipWithError("no recording listed");
    }
    // The SDK empties the playback channel before it sends a start (ten reads that find nothing,
    // 100 ms each): the same drain, on the same session while nothing plays.
    const auto drain0 = steady_clock::now();
    ZO_P2P_StartChannel(kZoTransportNative, camera->sessionHandle(), kZoChannelPlayback, 10);
    const double drain = duration<double>(steady_clock::now() - drain0).count();
    std::vector<double> roundTrips, startReplies;
    for (auto _ : state) {
      if (controller.items().empty()) break;
      replyAt.reset();
      const auto t0 = steady_clock::now();
      controller.doubleClickRow(0, 0);
      if (!pumpUntil([&] { return controller.isPlaying(); }, seconds(10))) {
        state.SkipWithError("no first picture");
        break;
      }
      state.SetIterationTime(duration<double>(steady_clock::now() - t0).count());
      if (replyAt) startReplies.push_back(duration<double>(*replyAt - t0).count());
      // The control request's round trip, while the recording plays: a pause, then its resume.
      for (int k = 0; k < 2; ++k) {
        replyAt.reset();
        const std::vector<uint8_t> request = zo::remote::playbackControlRequest(
            zo::remote::PlaybackAction::PauseOrResume,
            zo::remote::OnlineVideoItem::getTimeDay(controller.items()[0].startTime));
        const auto sent = steady_clock::now();
        camera->sendIOCtrl(0x4180, request.data(), int(request.size()));
        if (pumpUntil([&] { return replyAt.has_value(); }, seconds(5)))
          roundTrips.push_back(duration<double>(*replyAt - sent).count());
      }
      controller.stopPlayback(false, true);
    }
    auto best = [](const std::vector<double>& v) {
      double b = 0;
      for (double r : v) b = b == 0 || r < b ? r : b;
      return b * 1000;
    };
    state.counters["ctrl_round_trip_ms"] = best(roundTrips);
    // From the double click to the device's answer to the start (before the first picture).
    state.counters["start_reply_ms"] = best(startReplies);
    state.counters["ffprobe_first_frame_ms"] = ffprobe * 1000;
    state.counters["channel_drain_ms"] = drain * 1000;
    controller.disappear();
    camera->delete_camera();
    pumpUntil([] { return false; }, milliseconds(200));
  }
  stop = true;
  ZoP2P_SetStack(kZoTransportNative, nullptr);
  for (auto& t : threads) t.join();
}
BENCHMARK(BM_DoubleClickToFirstPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
