// Recording files for the player tests, made at test time: an H.264 stream and a sine tone from
// the ffmpeg command line, written into MP4, .264 and AVI files by our own writers (the way the
// camera session and the cameras make them).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/audio/g711.h"
#include "sdk/data/ZoAnnexB.h"
#include "sdk/data/zo_rec_mp4old.h"
#include "sdk/video/zo_rec_264.h"
#include "sdk/video/zo_rec_avi.h"
#include "tests/sdk/camera/file_util.h"

namespace zo::test {

using testfiles::shellWord;

struct Clip {
  int width = 160, height = 120, fps = 25, seconds = 4, gop = 10;
  std::vector<std::vector<uint8_t>> units;  // access units (Annex-B)
  std::vector<int16_t> pcm;                 // 8000 Hz mono
  int keyFrames() const {
    int n = 0;
    for (auto& u : units) n += ZoIsKeyAccessUnit(u.data(), u.size(), 4);
    return n;
  }
};

inline std::string workDir() {
  const char* home = std::getenv("ZO_HOME");
  std::string dir = std::string(home ? home : "/tmp/zo-player-test") + "/fixtures";
  std::filesystem::create_directories(dir);
  return dir;
}

inline bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// The access units of an H.264 stream with one slice per picture: each ends with its slice.
inline std::vector<std::vector<uint8_t>> accessUnits(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    for (int ch; (ch = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(ch));
    std::fclose(f);
  }
  std::vector<std::vector<uint8_t>> units;
  std::vector<uint8_t> au;
  for (const ZoNalUnit& n : ZoSplitNalUnits(bytes.data(), bytes.size())) {
    au.insert(au.end(), {0, 0, 0, 1});
    au.insert(au.end(), bytes.begin() + long(n.start), bytes.begin() + long(n.start + n.size));
    const int type = bytes[n.start] & 0x1F;
    if (type >= 1 && type <= 5) units.push_back(std::move(au)), au.clear();
  }
  return units;
}

// Makes (once per process and size) the elementary stream and the sound.
inline const Clip& clip(int width = 160, int height = 120, int seconds = 4) {
  static std::map<std::string, std::unique_ptr<Clip>> made;
  const std::string key =
      std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(seconds);
  if (auto it = made.find(key); it != made.end()) return *it->second;
  auto owned = std::make_unique<Clip>();
  Clip* c = owned.get();
  c->width = width;
  c->height = height;
  c->seconds = seconds;
  const std::string dir = workDir();
  const std::string h264 = dir + "/clip" + key + ".h264", pcm = dir + "/clip" + key + ".pcm";
  run("ffmpeg -y -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
      ":rate=25 -t " + std::to_string(seconds) +
      " -c:v libx264 -preset ultrafast -bf 0 -g 10 -keyint_min 10 -sc_threshold 0 -pix_fmt yuv420p -f h264 " +
      shellWord(h264));
  run("ffmpeg -y -f lavfi -i sine=frequency=440:sample_rate=8000 -t " + std::to_string(seconds) +
      " -f s16le -ac 1 " + shellWord(pcm));
  c->units = accessUnits(h264);
  if (FILE* f = std::fopen(pcm.c_str(), "rb")) {
    int16_t s;
    while (std::fread(&s, 2, 1, f) == 1) c->pcm.push_back(s);
    std::fclose(f);
  }
  made[key] = std::move(owned);
  return *c;
}

// Feeds a clip in the order a camera sends it: one picture every 40 ms, and before each picture
// the 20-ms sound blocks due by its time (when `sound`). onSound(block, ts), onVideo(au, ts, key);
// the stamps count from `base` ms, as the camera's own clock does.
template <typename Sound, typename Video>
void feedClip(const Clip& c, bool sound, Sound&& onSound, Video&& onVideo, uint32_t base = 0) {
  size_t block = 0;
  for (size_t i = 0; i < c.units.size(); ++i) {
    const uint32_t ts = uint32_t(i * 40);
    while (sound && (block + 1) * 160 <= c.pcm.size() && block * 20 <= ts) {
      onSound(block, base + uint32_t(block * 20));
      ++block;
    }
    const auto& au = c.units[i];
    onVideo(au, base + ts, ZoIsKeyAccessUnit(au.data(), au.size(), 4));
  }
}

// An MP4 file as the camera's recording thread writes it.
inline std::string makeMp4(const Clip& c, const std::string& name, bool sound = true) {
  const std::string path = workDir() + "/" + name;
  Mp4Writer* w = nullptr;
  if (MP4_CreateWriter(&w, path.c_str(), 0) != 0) return "";
  Mp4AudioStream a;
  a.codec = 2;
  a.sampleRate = 8000;
  Mp4VideoStream v;
  v.codec = 0;
  v.frameRate = 25;
  v.width = uint32_t(c.width);
  v.height = uint32_t(c.height);
  MP4_SetAudioStream(w, a);
  MP4_SetVideoStream(w, v);
  MP4_BeginWriting(w);
  feedClip(
      c, sound,
      [&](size_t block, uint32_t ts) {
        MP4_WriteFrame(w, reinterpret_cast<uint8_t*>(const_cast<int16_t*>(c.pcm.data() + block * 160)), 320,
                       MP4_FRAME_PCM, ts);
      },
      [&](const std::vector<uint8_t>& unit, uint32_t ts, bool key) {
        std::vector<uint8_t> au = unit;  // the writer works on its own copy
        MP4_WriteFrame(w, au.data(), int(au.size()), key ? MP4_FRAME_KEY : MP4_FRAME_VIDEO, ts);
      });
  MP4_EndWriting(w);
  MP4_DestroyWriter(w);
  return path;
}

// A-law sound blocks with the 4-byte prefix cameras put in front (164 bytes for 20 ms).
inline std::vector<uint8_t> alawBlock(const Clip& c, size_t block) {
  std::vector<uint8_t> b(164, 0);
  if ((block + 1) * 160 <= c.pcm.size())
    g711_encode(c.pcm.data() + block * 160, b.data() + 4, 160, G711_ALAW);
  return b;
}

// A .264 file as cameras write it: parameter sets, SEI and picture as frames of their own, stamped
// from `base` ms on.
inline std::string make264(const Clip& c, const std::string& name, bool sound = true, uint32_t base = 0) {
  const std::string path = workDir() + "/" + name;
  H264Writer* w = nullptr;
  if (H264_CreateWriter(&w, path.c_str()) != 0) return "";
  Rec264Header h;
  h.magic = REC264_MAGIC_H264;
  h.width = uint32_t(c.width);
  h.height = uint32_t(c.height);
  h.audioType = 0;
  H264_SetFileHeader(w, h);
  H264_BeginWriting(w);
  feedClip(
      c, sound,
      [&](size_t block, uint32_t ts) {
        auto b = alawBlock(c, block);
        H264_WriteFrame(w, b.data(), uint32_t(b.size()), ts, 0x46415848u, 0);
      },
      [&](const std::vector<uint8_t>& au, uint32_t ts, bool key) {
        for (const ZoNalUnit& n : ZoSplitNalUnits(au.data(), au.size())) {
          std::vector<uint8_t> unit = {0, 0, 0, 1};
          unit.insert(unit.end(), au.begin() + long(n.start), au.begin() + long(n.start + n.size));
          H264_WriteFrame(w, unit.data(), uint32_t(unit.size()), ts, 0x46565848u, key ? 1 : 0);
        }
      },
      base);
  H264_EndWriting(w);
  H264_DestroyWriter(w);
  return path;
}

// An AVI file: one chunk per access unit (key frames carry their parameter sets), A-law sound.
inline std::string makeAvi(const Clip& c, const std::string& name, bool sound = true) {
  const std::string path = workDir() + "/" + name;
  AviWriter* w = nullptr;
  if (AVI_CreateWriter(&w, path.c_str()) != 0) return "";
  AviVideoStream v;
  v.codec = 0;
  v.frameRate = 25;
  v.width = uint32_t(c.width);
  v.height = uint32_t(c.height);
  AviAudioStream a;
  a.codec = 0;
  a.channels = 1;
  a.sampleRate = 8000;
  a.avgBytesPerSec = 8000;
  a.blockAlign = 1;
  a.bitsPerSample = 8;
  AVI_SetVideoStream(w, v);
  AVI_SetAudioStream(w, a);
  AVI_BeginWriting(w);
  feedClip(
      c, sound,
      [&](size_t block, uint32_t ts) {
        auto b = alawBlock(c, block);
        AVI_WriteFrame(w, b.data() + 4, 160, AVI_FRAME_AUDIO, ts);
      },
      [&](const std::vector<uint8_t>& au, uint32_t ts, bool key) {
        AVI_WriteFrame(w, au.data(), uint32_t(au.size()), key ? AVI_FRAME_KEY : AVI_FRAME_VIDEO, ts);
      });
  AVI_EndWriting(w);
  AVI_DestroyWriter(w);
  return path;
}

// The clip in every recording format: `base` with .mp4, .264 and .avi.
inline std::vector<std::string> everyFormat(const Clip& c, const std::string& base) {
  return {makeMp4(c, base + ".mp4"), make264(c, base + ".264"), makeAvi(c, base + ".avi")};
}

// Number of video frames ffprobe counts in a file (-1 when it cannot read it).
inline int ffprobeFrames(const std::string& path) {
  const std::string cmd =
      "ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " +
      shellWord(path) + " 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return -1;
  int n = -1;
  if (std::fscanf(f, "%d", &n) != 1) n = -1;
  return pclose(f) == 0 ? n : -1;
}

}  // namespace zo::test
