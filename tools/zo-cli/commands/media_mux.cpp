// zo-cli mux --video IN.h264|IN.h265 [--alaw IN.alaw | --g726 IN.g726] --fps N --out OUT.mp4|OUT.264|OUT.avi
// Writes an elementary video stream (and 8000 Hz G.711 A-law or 16 kbit/s G.726 sound) into one
// of the recording containers, as a camera's frames would arrive: one video frame every 1000/N ms,
// one 20-ms sound block every 20 ms. The container is chosen by the output file's extension.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sdk/audio/g711.h"
#include "sdk/audio/g726/codec_g726.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/data/DecodeSdk.h"
#include "sdk/data/ZoAnnexB.h"
#include "sdk/data/zo_rec_mp4old.h"
#include "sdk/video/zo_rec_264.h"
#include "sdk/video/zo_rec_avi.h"
#include "tools/common/camera_args.h"
#include "tools/common/media_tool.h"
#include "tools/common/registry.h"

namespace {

using zo::tools::endsWith;
using zo::tools::probeSize;
using zo::tools::readAll;
using Bytes = std::vector<uint8_t>;

// Merges a video file and an optional sound file into one recording in time order. The video is
// split into access units and the sound into 20-ms blocks; the main loop gives whichever is due
// next to a sink, which hides the container's own writer calls. A sink has to be opened before
// frames go in and ended after the last one, and the ending also destroys its writer. Each sound
// block is passed both coded and as PCM, since the containers differ in which they take.
int usage() {
  std::fprintf(stderr,
               "usage: zo-cli mux --video IN.h264|IN.h265 [--alaw IN.alaw | --g726 IN.g726] --fps N "
               "--out OUT.mp4|OUT.264|OUT.avi\n");
  return 2;
}

// A container behind one interface.
struct Sink {
  virtual ~Sink() = default;
  // Times are in milliseconds from the start of the recording. A false result from either write
  // stops the merge.
  virtual bool video(Bytes& au, bool key, uint32_t ts) = 0;
  // `coded`: the device's sound block (160 bytes A-law or 40 bytes G.726); `pcm`: 320 bytes.
  virtual bool sound(Bytes& coded, Bytes& pcm, uint32_t ts) = 0;
  // Finishes the file and frees the writer, so the sink cannot be used afterwards.
  virtual bool end() = 0;
};

// Takes the PCM form of the sound and leaves the coded block unused, so G.711 and G.726 input look
// alike to this writer.
struct Mp4Sink : Sink {
  Mp4Writer* w = nullptr;
  bool open(const std::string& path, int width, int height, int fps) {
    if (MP4_CreateWriter(&w, path.c_str(), 1) != 0) return false;
    // Both streams are described before writing begins, and the sound stream is declared even when
    // no sound file was given.
    MP4_SetAudioStream(w, Mp4AudioStream{2, 8000});
    MP4_SetVideoStream(w, Mp4VideoStream{0, static_cast<uint16_t>(fps), uint32_t(width), uint32_t(height)});
    return MP4_BeginWriting(w) == 0;
  }
  bool video(Bytes& au, bool key, uint32_t ts) override {
    int rc = MP4_WriteFrame(w, au.data(), int(au.size()), key ? MP4_FRAME_KEY : MP4_FRAME_VIDEO, ts);
    // The writer has two results that let the merge go on, 1 and 0. For video only 1 is silent: a
    // 0 is reported on stderr and the merge still continues.
    if (rc != 1) std::fprintf(stderr, "mux: video frame at %u ms: result 0x%x\n", ts, unsigned(rc));
    return rc == 1 || rc == 0;
  }
  bool sound(Bytes&, Bytes& pcm, uint32_t ts) override {
    int rc = MP4_WriteFrame(w, pcm.data(), int(pcm.size()), MP4_FRAME_PCM, ts);
    return rc == 1 || rc == 0;
  }
  bool end() override {
    // The result is kept before the writer is destroyed, because it decides the exit code.
    int rc = MP4_EndWriting(w);
    MP4_DestroyWriter(w);
    return rc == 0;
  }
};

// Stores the sound block as it came, without decoding it, so the header has to say which coding it
// is. The frame rate is not passed in: timing rests on each frame's timestamp.
struct Rec264Sink : Sink {
  H264Writer* w = nullptr;
  bool open(const std::string& path, int codec, int width, int height, bool g726) {
    if (H264_CreateWriter(&w, path.c_str()) != 0) return false;
    Rec264Header h;
    h.magic = codec == ZO_STREAM_H264 ? REC264_MAGIC_H264 : 0x35365848;
    h.width = uint32_t(width);
    h.height = uint32_t(height);
    // 0 stands for A-law and is also written when there is no sound at all.
    h.audioType = g726 ? 1 : 0;
    H264_SetFileHeader(w, h);
    return H264_BeginWriting(w) == 0;
  }
  bool video(Bytes& au, bool key, uint32_t ts) override {
    return H264_WriteFrame(w, au.data(), uint32_t(au.size()), ts, kZoFrameMagicVideo, key ? 1 : 0) == 0;
  }
  bool sound(Bytes& coded, Bytes&, uint32_t ts) override {
    return H264_WriteFrame(w, coded.data(), uint32_t(coded.size()), ts, kZoFrameMagicAudio, 0) == 0;
  }
  bool end() override {
    int rc = H264_EndWriting(w);
    H264_DestroyWriter(w);
    return rc == 0;
  }
};

// Stores the coded sound like the .264 sink, but describes the video rate and the sound format in
// stream headers.
struct AviSink : Sink {
  AviWriter* w = nullptr;
  bool open(const std::string& path, int codec, int width, int height, int fps, bool g726) {
    if (AVI_CreateWriter(&w, path.c_str()) != 0) return false;
    AVI_SetVideoStream(w, AviVideoStream{uint16_t(codec == ZO_STREAM_H265 ? 1 : 0), uint16_t(fps),
                                         uint32_t(width), uint32_t(height)});
    // At 8000 Hz, G.726 with 2 bits a sample makes 8000 * 2 / 8 = 2000 bytes a second, and A-law
    // with 8 bits makes 8000.
    if (g726)
      AVI_SetAudioStream(w, AviAudioStream{1, 1, 8000, 2000, 1, 2});
    else
      AVI_SetAudioStream(w, AviAudioStream{0, 1, 8000, 8000, 1, 8});
    return AVI_BeginWriting(w) == 0;
  }
  bool video(Bytes& au, bool key, uint32_t ts) override {
    return AVI_WriteFrame(w, au.data(), uint32_t(au.size()), key ? AVI_FRAME_KEY : AVI_FRAME_VIDEO, ts) == 0;
  }
  bool sound(Bytes& coded, Bytes&, uint32_t ts) override {
    return AVI_WriteFrame(w, coded.data(), uint32_t(coded.size()), AVI_FRAME_AUDIO, ts) == 0;
  }
  bool end() override {
    int rc = AVI_EndWriting(w);
    AVI_DestroyWriter(w);
    return rc == 0;
  }
};

int run(int argc, char** argv) {
  std::string videoPath, alawPath, g726Path, out;
  int fps = 25;
  // Options are read in pairs, so a last word without a partner is never looked at here. The
  // parity test below catches it: with the command word in argv[0], complete pairs make argc odd.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i];
    if (k == "--video")
      videoPath = argv[i + 1];
    else if (k == "--alaw")
      alawPath = argv[i + 1];
    else if (k == "--g726")
      g726Path = argv[i + 1];
    else if (k == "--fps") {
      if (!zo::tools::parseWhole(argv[i + 1], 1, 1000, &fps)) return usage();
    } else if (k == "--out")
      out = argv[i + 1];
    else
      return usage();
  }
  if (argc % 2 == 0 || videoPath.empty() || out.empty() || fps <= 0 || fps > 1000 ||
      (!alawPath.empty() && !g726Path.empty()))
    return usage();
  // Any extension other than these two is taken as H.264.
  const int codec =
      (endsWith(videoPath, ".h265") || endsWith(videoPath, ".hevc")) ? ZO_STREAM_H265 : ZO_STREAM_H264;
  std::vector<Bytes> aus;
  if (!ZoReadAccessUnits(videoPath.c_str(), codec, &aus) || aus.empty()) {
    std::fprintf(stderr, "mux: cannot read %s\n", videoPath.c_str());
    return 1;
  }
  int width = 0, height = 0;
  if (!probeSize(aus, codec, &width, &height)) {
    std::fprintf(stderr, "mux: no picture in %s\n", videoPath.c_str());
    return 1;
  }
  Bytes sound;
  const bool g726 = !g726Path.empty();
  if ((!alawPath.empty() && !readAll(alawPath, &sound)) || (g726 && !readAll(g726Path, &sound))) {
    std::fprintf(stderr, "mux: cannot read the sound file\n");
    return 1;
  }
  // 20 ms at 8000 Hz is 160 samples: 160 bytes of A-law, or 160 * 2 / 8 = 40 bytes of G.726.
  const size_t blockBytes = g726 ? 40 : 160;  // 20 ms
  // A partial block at the end is left out: 1000 bytes of A-law give 6 blocks and 40 unused bytes.
  const size_t blocks = sound.size() / blockBytes;

  // All three sinks exist, but only the one matching the extension is opened and used through the
  // pointer.
  Mp4Sink mp4;
  Rec264Sink rec264;
  AviSink avi;
  Sink* sink = nullptr;
  bool opened = false;
  if (endsWith(out, ".mp4")) {
    opened = mp4.open(out, width, height, fps);
    sink = &mp4;
  } else if (endsWith(out, ".264")) {
    opened = rec264.open(out, codec, width, height, g726);
    sink = &rec264;
  } else if (endsWith(out, ".avi")) {
    opened = avi.open(out, codec, width, height, fps, g726);
    sink = &avi;
  } else {
    return usage();
  }
  if (!opened) {
    std::fprintf(stderr, "mux: cannot create %s\n", out.c_str());
    return 1;
  }
  // One decoder state serves all blocks, since G.726 adapts from sample to sample and a fresh
  // state per block would decode wrongly.
  g726_state* dec = nullptr;
  if (g726) g726_state_create(G726_16, AUDIO_ENCODING_LINEAR, &dec);
  bool ok = true;
  size_t v = 0, a = 0;
  while (ok && (v < aus.size() || a < blocks)) {
    // Times are worked out from the index, not by adding up a rounded step, so rounding does not
    // build up: at 30 frames a second they are 0, 33, 66, 100.
    const uint64_t tv = uint64_t(v) * 1000 / uint64_t(fps), ta = uint64_t(a) * 20;
    // On equal times the video goes first, so the recording opens with a picture. At 25 frames a
    // second the order is video 0, sound 0, sound 20, video 40, sound 40, sound 60. Once one input
    // has run out, the other is written to its end.
    if (v < aus.size() && (a >= blocks || tv <= ta)) {
      const bool key = ZoIsKeyAccessUnit(aus[v].data(), aus[v].size(), codec);
      ok = sink->video(aus[v], key, uint32_t(tv));
      ++v;
    } else {
      Bytes coded(sound.begin() + long(a * blockBytes), sound.begin() + long((a + 1) * blockBytes));
      // 160 samples of 16 bits, the size of a decoded block for either coding.
      Bytes pcm(320);
      if (g726) {
        uint64_t n = 0;
        g726_decode(dec, coded.data(), int(coded.size()), pcm.data(), &n);
      } else {
        g711_decode(reinterpret_cast<int16_t*>(pcm.data()), coded.data(), 160, G711_ALAW);
      }
      ok = sink->sound(coded, pcm, uint32_t(ta));
      ++a;
    }
  }
  if (dec) g726_state_destroy(&dec);
  // Runs after a failed write too, so that the writer is still closed and freed; a failure here
  // turns the result into an error.
  if (!sink->end()) ok = false;
  if (!ok) std::fprintf(stderr, "mux: writing %s failed\n", out.c_str());
  return ok ? 0 : 1;
}

}  // namespace

ZO_TOOL_ENTRY(
    "mux", "--video IN.h264|IN.h265 [--alaw IN.alaw | --g726 IN.g726] --fps N --out OUT.mp4|OUT.264|OUT.avi",
    run);
