// The SD card of the download tests: a folder with two seconds of 640x360 H.264 at 25 fps
// ("20240315120000.h264") and an AVI of the same pictures with A-law sound written by the media
// SDK's AVI writer ("20240315130000.avi").
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "sdk/video/zo_rec_avi.h"
#include "tests/sdk/camera/file_util.h"
#include "tools/sim/ZoSimSdCard.h"

inline const char* const kSdClipName = "20240315120000.h264";
inline const char* const kSdAviName = "20240315130000.avi";

// False when ffmpeg (with an H.264 encoder) is missing or a file cannot be written.
inline bool makeSdCard(const std::string& dir) {
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  std::string clip = dir + "/" + kSdClipName;
  if (!testfiles::makeH264Clip(clip, 2)) return false;
  // The camera's own cutting of the stream (no FFmpeg parser, so the tests also run under TSan).
  ZoSimSdCard card;
  if (!card.load(dir) || card.all().size() != 1) return false;
  std::vector<ZoSimFrame> frames;
  if (!ZoSimReadFrames(card.all()[0], &frames)) return false;
  AviWriter* w = nullptr;
  std::string avi = dir + "/" + kSdAviName;
  AviAudioStream sound;
  sound.codec = 0;
  sound.avgBytesPerSec = 8000;
  sound.bitsPerSample = 8;
  if (AVI_CreateWriter(&w, avi.c_str()) != AVI_OK) return false;
  bool ok = AVI_SetVideoStream(w, AviVideoStream{0, 25, 640, 360}) == AVI_OK &&
            AVI_SetAudioStream(w, sound) == AVI_OK && AVI_BeginWriting(w) == AVI_OK;
  std::vector<uint8_t> alaw(320, 0xD5);
  for (size_t i = 0; ok && i < frames.size(); ++i) {
    const ZoSimFrame& f = frames[i];
    ok = AVI_WriteFrame(w, f.data.data(), uint32_t(f.data.size()), f.key ? AVI_FRAME_KEY : AVI_FRAME_VIDEO,
                        f.timeMs) == AVI_OK &&
         AVI_WriteFrame(w, alaw.data(), uint32_t(alaw.size()), AVI_FRAME_AUDIO, f.timeMs) == AVI_OK;
  }
  ok = AVI_EndWriting(w) == AVI_OK && ok;
  AVI_DestroyWriter(w);
  return ok;
}
