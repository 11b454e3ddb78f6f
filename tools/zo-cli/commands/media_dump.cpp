// zo-cli dump FILE : one line per frame of a recording (.mp4, .264 or .avi):
//   K|V|A timestamp-ms size    (K key frame, V other video frame, A sound)
#include <cstdio>
#include <string>

#include "sdk/control/ZoFraming.h"
#include "sdk/data/zo_rec_mp4old.h"
#include "sdk/video/zo_rec_264.h"
#include "sdk/video/zo_rec_avi.h"
#include "tools/common/media_tool.h"
#include "tools/common/registry.h"

namespace {

using zo::tools::endsWith;

// Picks a reader by the file's extension and prints one line for each frame it delivers. The three
// dump functions share one pattern: create the reader, read until a result that is neither 0 nor
// the container's skip code, then destroy the reader. They differ in how a frame tells sound from
// video and in the unit of its time.
int dumpMp4(const char* path) {
  Mp4Reader* r = nullptr;
  int rc = MP4_CreateReader(&r, path);
  if (rc != 0) {
    std::fprintf(stderr, "dump: cannot read %s (0x%x)\n", path, unsigned(rc));
    return 1;
  }
  Mp4Frame f;
  // A skipped frame carries nothing to print but does not end the file, so the loop goes on past
  // it.
  while ((rc = MP4_ReadFrame(r, &f)) == 0 || rc == MP4_ERR_SKIPPED) {
    if (rc != 0) continue;
    const char t = f.magic == kZoFrameMagicAudio ? 'A' : (f.keyFlag == 1 ? 'K' : 'V');
    std::printf("%c %lld %u\n", t, static_cast<long long>(f.timestamp), f.length);
  }
  MP4_DestroyReader(r);
  // Only the reader's end code counts as success; another code that stopped the loop gives exit
  // code 1, after the frames read so far were printed.
  return rc == MP4_ERR_END ? 0 : 1;
}

int dump264(const char* path) {
  H264Reader* r = nullptr;
  int rc = H264_CreateReader(&r, path, 0);
  if (rc != 0) {
    std::fprintf(stderr, "dump: cannot read %s (0x%x)\n", path, unsigned(rc));
    return 1;
  }
  H264Frame f;
  while ((rc = H264_ReadFrame(r, &f, 0)) == 0 || rc == REC264_SKIPPED) {
    // Frames whose magic is neither video nor sound are passed over, so the V below can only mean
    // a video frame that is not a key frame.
    if (rc != 0 || (f.magic != kZoFrameMagicVideo && f.magic != kZoFrameMagicAudio)) continue;
    const char t = f.magic == kZoFrameMagicAudio ? 'A' : (f.keyFlag == 1 ? 'K' : 'V');
    std::printf("%c %lld %u\n", t, static_cast<long long>(f.timestamp), f.length);
  }
  H264_DestroyReader(r, 0);
  return 0;
}

int dumpAvi(const char* path) {
  AviReader* r = nullptr;
  int rc = AVI_CreateReader_Ext(&r, path, 0);
  if (rc != 0) {
    std::fprintf(stderr, "dump: cannot read %s (0x%x)\n", path, unsigned(rc));
    return 1;
  }
  AviFrame f;
  while ((rc = AVI_ReadFrame(r, &f, 0)) == 0 || rc == AVI_SKIPPED) {
    if (rc != 0) continue;
    // The AVI reader marks sound by kind 2, not by a frame magic as the other two do.
    const char t = f.kind == 2 ? 'A' : (f.keyFlag == 1 ? 'K' : 'V');
    // The reader's time is in units of 100 ns, so 400000 prints as 40 ms.
    std::printf("%c %lld %u\n", t, static_cast<long long>(f.time / 10000), f.size);
  }
  AVI_DestroyReader(r, 0);
  return 0;
}

int run(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zo-cli dump FILE.mp4|FILE.264|FILE.avi\n");
    return 2;
  }
  const std::string p = argv[1];
  if (endsWith(p, ".mp4")) return dumpMp4(argv[1]);
  if (endsWith(p, ".264")) return dump264(argv[1]);
  if (endsWith(p, ".avi")) return dumpAvi(argv[1]);
  // An unknown extension is a usage error (2), while a known type that cannot be opened gives 1.
  std::fprintf(stderr, "dump: unknown file type %s\n", argv[1]);
  return 2;
}

}  // namespace

ZO_TOOL_ENTRY("dump", "FILE.mp4|FILE.264|FILE.avi: one line per frame (K|V|A, timestamp ms, size)", run);
