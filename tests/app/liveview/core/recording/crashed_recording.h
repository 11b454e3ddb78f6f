// What a killed client leaves in the recordings folder, written with the recorder's own MP4 writer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sdk/data/zo_rec_mp4old.h"

namespace zo::liveview::testing {

// What a killed client leaves: the part file its recorder wrote, `frames` pictures 40 ms apart,
// and the journal beside it; the file was never ended. The pictures are stand-in NAL units: the
// writer and the recovery look only at their types and lengths.
// With `ended`, the crash came after the recorder ended the file, before it was renamed into place.
inline void leaveCrashedRecording(const std::string& scratchDir, const std::string& part, int frames,
                                  bool ended = false) {
  const std::string writing = scratchDir + "/writing.mp4";
  Mp4Writer* w = nullptr;
  ASSERT_EQ(MP4_CreateWriter(&w, writing.c_str(), 1), MP4_OK);
  MP4_SetVideoStream(w, Mp4VideoStream{0, 25, 320, 240});
  MP4_SetJournal(w, (writing + MP4_JOURNAL_SUFFIX).c_str());
  ASSERT_EQ(MP4_BeginWriting(w), MP4_OK);
  for (int i = 0; i < frames; ++i) {
    std::vector<uint8_t> key = {0,    0,    0,    1,    0x67, 0x42, 0x00, 0x1E, 0xAB, 0,    0,    0,    1,
                                0x68, 0xCE, 0x3C, 0x80, 0,    0,    0,    1,    0x65, 0x88, 0x84, 0x21, 0x10};
    std::vector<uint8_t> other = {0, 0, 0, 1, 0x41, 0x9A, 0x02, 0x03, 0x04};
    auto& f = i % 25 == 0 ? key : other;
    ASSERT_EQ(MP4_WriteFrame(w, f.data(), int(f.size()), i % 25 == 0 ? MP4_FRAME_KEY : MP4_FRAME_VIDEO,
                             uint32_t(i * 40)),
              1);
  }
  if (ended) MP4_EndWriting(w);
  std::filesystem::copy_file(writing, part);
  if (!ended) std::filesystem::copy_file(writing + MP4_JOURNAL_SUFFIX, part + MP4_JOURNAL_SUFFIX);
  MP4_DestroyWriter(w);
  std::filesystem::remove(writing);
}

}  // namespace zo::liveview::testing
