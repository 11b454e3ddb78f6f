// Fuzz target: the AVI reader on arbitrary files.
#include <cstdint>
#include <cstdio>

#include "fuzz/media_fuzz_file.h"
#include "sdk/video/zo_rec_avi.h"

// Asks for the stream info first, even if the reader then refuses the file, and reads, seeks and
// reads again only once it opens.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = zo::fuzz::writeTemp(data, size, ".avi");
  int w, h, d, fr, a, v;
  AVI_Get_Stream_Info(path.c_str(), &w, &h, &d, &fr, &a, &v);
  AviReader* r = nullptr;
  if (AVI_CreateReader_Ext(&r, path.c_str(), 0) == 0) {
    AviFrame f;
    for (int i = 0; i < 2000; ++i) {
      // A skipped frame doesn't end the run; the 2000 cap bounds it.
      const int rc = AVI_ReadFrame(r, &f, 0);
      if (rc != 0 && rc != AVI_SKIPPED) break;
    }
    AVI_SeekFrame(r, 1000);
    AVI_SeekNextIFrame(r);
    for (int i = 0; i < 5; ++i) AVI_ReadFrame(r, &f, 0);
    AVI_DestroyReader(r, 0);
  }
  std::remove(path.c_str());
  return 0;
}
