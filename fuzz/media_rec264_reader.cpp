// Fuzz target: the .264 reader on arbitrary files.
#include <cstdint>
#include <cstdio>

#include "fuzz/media_fuzz_file.h"
#include "sdk/video/zo_rec_264.h"

// Queries the stream info whether or not a reader can be opened, then reads frames, seeks two ways
// and reads on, ignoring the seeks' results.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = zo::fuzz::writeTemp(data, size, ".264");
  int w, h, d, a, v;
  H264_Get_Stream_Info(path.c_str(), &w, &h, &d, nullptr, &a, &v);
  H264Reader* r = nullptr;
  if (H264_CreateReader(&r, path.c_str(), 0) == 0) {
    H264Frame f;
    for (int i = 0; i < 2000; ++i) {
      const int rc = H264_ReadFrame(r, &f, 0);
      // Only results other than success or a skip stop reading before 2000 calls.
      if (rc != 0 && rc != REC264_SKIPPED) break;
    }
    H264_SeekFrame(r, 3);
    H264_FindIFrame(r, 500);
    for (int i = 0; i < 5; ++i) H264_ReadFrame(r, &f, 0);
    H264_DestroyReader(r, 0);
  }
  std::remove(path.c_str());
  return 0;
}
