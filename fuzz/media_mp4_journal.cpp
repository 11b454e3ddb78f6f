// Fuzz target: a crashed recording finished from an arbitrary journal, against a fixed part file
// (the writer's own beginning and 64 KiB of samples), then the reader on what was finished.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz/media_fuzz_file.h"
#include "sdk/data/zo_mp4_journal.h"
#include "sdk/data/zo_rec_mp4old.h"

namespace {

// The writer's first bytes (ftyp, free, the open mdat header), then sample bytes made of 4-byte
// lengths and NAL units, as a recording holds them.
std::vector<uint8_t> makePart() {
  std::vector<uint8_t> part;
  const std::string path = zo::fuzz::writeTemp(nullptr, 0, ".begin.mp4");
  Mp4Writer* w = nullptr;
  if (MP4_CreateWriter(&w, path.c_str(), 1) == 0 && MP4_BeginWriting(w) == 0) {
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      part.resize(48);
      part.resize(std::fread(part.data(), 1, part.size(), f));
      std::fclose(f);
    }
  }
  if (w) MP4_DestroyWriter(w);
  std::remove(path.c_str());
  for (int i = 0; i < 64; ++i) {
    const uint8_t unit[] = {0, 0, 3, 0xFC, uint8_t(i == 0 ? 0x65 : 0x41)};
    part.insert(part.end(), unit, unit + sizeof unit);
    part.resize(part.size() + 1019, uint8_t(i));
  }
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> part = makePart();
  (void)zo::mp4::readJournal(data, size);
  const std::string partPath = zo::fuzz::writeTemp(part.data(), part.size(), ".part.mp4");
  const std::string journalPath = zo::fuzz::writeTemp(data, size, ".journal");
  if (MP4_RecoverFile(partPath.c_str(), journalPath.c_str(), nullptr) == MP4_OK) {
    Mp4Reader* r = nullptr;
    if (MP4_CreateReader(&r, partPath.c_str()) == 0) {
      Mp4Frame f;
      while (MP4_ReadFrame(r, &f) == 0) {
      }
      MP4_DestroyReader(r);
    }
  }
  std::remove(partPath.c_str());
  std::remove(journalPath.c_str());
  return 0;
}
