// Fuzz target: the MP4 reader on arbitrary files (open, read every frame, seek, read again).
#include <cstdint>
#include <cstdio>

#include "fuzz/media_fuzz_file.h"
#include "sdk/data/zo_rec_mp4old.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = zo::fuzz::writeTemp(data, size, ".mp4");
  Mp4Reader* r = nullptr;
  if (MP4_CreateReader(&r, path.c_str()) == 0) {
    Mp4ReaderInfo info;
    MP4_GetReaderInfo(r, &info);
    Mp4Frame f;
    for (int i = 0; i < 2000; ++i) {
      const int rc = MP4_ReadFrame(r, &f);
      if (rc != 0 && rc != MP4_ERR_SKIPPED) break;
    }
    MP4_SeekFrame(r, 1);
    for (int i = 0; i < 5; ++i) MP4_ReadFrame(r, &f);
    MP4_DestroyReader(r);
  }
  std::remove(path.c_str());
  return 0;
}
