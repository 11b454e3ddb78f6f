#include "sdk/video/zo_rec_264.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "sdk/control/ZoFraming.h"
#include "sdk/data/zo_media_log.h"
#include "sdk/video/zo_rec_file.h"

using namespace zo::rec;

namespace {

constexpr size_t kPathMax = 264;
constexpr int64_t kHeaderBytes = 16;
constexpr int64_t kMaxIndexedOffset = 0xFFFFFFFFll;  // index offsets are 32-bit

struct IndexEntry {
  uint32_t offset = 0;
  uint32_t ms = 0;
};

// A key frame found by the scan of a file without an index.
struct ScanEntry {
  int64_t offset = 0;
  uint32_t ms = 0;  // from the first video frame
};

// A raw download begins with the camera's 16-byte stream description: codec word (4 H.264,
// 5 H.265), width, height, frame rate.
constexpr uint32_t kDescriptionH264 = 4;
constexpr uint32_t kDescriptionH265 = 5;
constexpr uint32_t kMaxDescribedSide = 8192;
// Magic written into the header of a file read from its description; only H.264's is looked at.
constexpr uint32_t kMagicH265 = 0x53565848u + 1;
// Key frames remembered for seeking in a file without an index (8 MiB of entries at most).
constexpr size_t kMaxScanEntries = 1u << 19;

void encodeHeader(const Rec264Header& h, uint8_t out[16]) {
  putLe32(out, h.magic);
  putLe32(out + 4, h.width);
  putLe32(out + 8, h.height);
  putLe32(out + 12, h.audioType);
}

Rec264Header decodeHeader(const uint8_t in[16]) {
  Rec264Header h;
  h.magic = le32(in);
  h.width = le32(in + 4);
  h.height = le32(in + 8);
  h.audioType = le32(in + 12);
  return h;
}

}  // namespace

struct H264Writer {
  std::mutex lock;  // guards everything below
  FILE* file = nullptr;
  char path[kPathMax] = {0};
  Rec264Header header;
  uint32_t indexCount = 0;
  uint32_t durationMs = 0;
  uint32_t firstVideoTimestamp = 0;
  bool firstSet = false;
  bool indexHeadWritten = false;
  int64_t writePosition = 0;
  std::vector<IndexEntry> entries;
};

struct H264Reader {
  std::mutex lock;  // guards everything below
  FILE* file = nullptr;
  Rec264Header header;
  uint32_t durationMs = 0;
  std::vector<IndexEntry> entries;
  bool described = false;  // a raw download: no index; `keys` come from the scan at open
  std::vector<ScanEntry> keys;
  uint8_t* frameBuffer = nullptr;
  size_t frameBufferSize = 0;
  bool headroom = false;
  int64_t fileSize = 0;
};

// ---------------------------------------------------------------------------------------------
// Reader

namespace {

// What opening a file found.
struct Opened {
  FILE* file = nullptr;
  Rec264Header header;
  std::vector<IndexEntry> entries;
  bool described = false;
  std::vector<ScanEntry> keys;
  uint32_t durationMs = 0;
  int64_t size = 0;
};

// Whether `h` is a camera's stream description (the start of a raw download).
bool isDescription(const uint8_t h[16]) {
  const uint32_t codec = le32(h), w = le32(h + 4), ht = le32(h + 8);
  return (codec == kDescriptionH264 || codec == kDescriptionH265) && w > 0 && ht > 0 &&
         w <= kMaxDescribedSide && ht <= kMaxDescribedSide;
}

// Reads the trailer's index into `o` when the file ends with one. Returns whether it did.
bool loadIndex(FILE* f, Opened& o) {
  if (o.size < REC264_INDEX_BYTES) return false;
  if (fileSeek(f, o.size - REC264_INDEX_BYTES, SEEK_SET) != 0) return false;
  std::vector<uint8_t> index(REC264_INDEX_BYTES);
  if (fileRead(index.data(), index.size(), f) != index.size() || le32(index.data()) != REC264_MAGIC_INDEX)
    return false;
  o.durationMs = le32(index.data() + 8);
  const int64_t dataEnd = o.size - REC264_INDEX_BYTES;
  uint32_t last = 0;
  for (int i = 0; i < REC264_INDEX_ENTRIES; ++i) {
    IndexEntry e{le32(&index[16 + 8 * i]), le32(&index[20 + 8 * i])};
    if (e.offset == 0) break;
    // Entries must point at frames inside the file, in file order.
    if (e.offset < kHeaderBytes || int64_t(e.offset) + 16 > dataEnd || e.offset <= last) break;
    last = e.offset;
    o.entries.push_back(e);
  }
  return true;
}

// One pass over the frames of a file without an index: its key frames (the first of each run
// sharing a time stamp, so a seek lands on the parameter sets in front of a picture) and its
// length, the last video frame's time stamp less the first's. Stops at the first header that is
// not a frame's or runs past the end, and at the end record.
void scanFrames(FILE* f, Opened& o) {
  int64_t pos = kHeaderBytes;
  bool first = true;
  uint32_t firstTs = 0, lastTs = 0;
  bool keyRun = false;
  while (pos + 16 <= o.size) {
    uint8_t h[16];
    if (fileSeek(f, pos, SEEK_SET) != 0 || fileRead(h, 16, f) != 16) break;
    const ZoFrameHeader fh = ZoFrameHeader::decode(h);
    if (fh.magic == REC264_MAGIC_INDEX || !(zoIsFramePayloadMagic(fh.magic) || zoIsFrameMarker(fh.magic)))
      break;
    if (int64_t(fh.length) > o.size - pos - 16) break;
    if (fh.magic == kZoFrameMagicVideo) {
      if (first) {
        first = false;
        firstTs = fh.timestamp;
      }
      lastTs = fh.timestamp;
      const uint32_t ms = fh.timestamp - firstTs;
      const bool key = fh.keyFrame == 1;
      if (key && !keyRun && o.keys.size() < kMaxScanEntries && (o.keys.empty() || o.keys.back().ms <= ms))
        o.keys.push_back(ScanEntry{pos, ms});
      keyRun = key;
    }
    pos += 16 + int64_t(fh.length);
  }
  o.durationMs = first ? 0 : lastTs - firstTs;
}

// Reads the header and the index, or for a raw download its description and one scan of its
// frames. Returns 0 or an error code.
int openAndLoad(const char* path, Opened& o) {
  if (!path || !*path) return REC264_ERR_PARAM;
  FILE* f = fileOpen(path, "rb");
  if (!f) {
    ZM_LOGESTR("264: cannot open", path);
    return REC264_ERR_OPEN;
  }
  uint8_t h[16];
  o.size = fileSize(f);
  if (o.size < 0 || fileRead(h, 16, f) != 16) {
    ZM_LOGE("264: header unreadable");
    fileClose(f);
    return REC264_ERR_READ;
  }
  o.header = decodeHeader(h);
  if (!loadIndex(f, o)) {
    o.entries.clear();
    o.durationMs = 0;
    if (isDescription(h)) {
      // A raw download: the codec and the picture size come from the description; the fourth
      // word is the frame rate, not a sound type.
      o.described = true;
      o.header.magic = le32(h) == kDescriptionH264 ? REC264_MAGIC_H264 : kMagicH265;
      o.header.audioType = 0;
      scanFrames(f, o);
    } else if (o.size < REC264_INDEX_BYTES) {
      ZM_LOGE("264: no index trailer and no stream description");
      fileClose(f);
      return REC264_ERR_READ;
    }
  }
  if (fileSeek(f, kHeaderBytes, SEEK_SET) != 0) {
    fileClose(f);
    return REC264_ERR_READ;
  }
  o.file = f;
  return REC264_OK;
}

}  // namespace

int H264_Get_Stream_Info(const char* path, int* width, int* height, int* durationSeconds, int* /*unused*/,
                         int* audioType, int* videoType) {
  if (!path) return REC264_ERR_PARAM;
  Opened o;
  int rc;
  try {
    rc = openAndLoad(path, o);
  } catch (const std::bad_alloc&) {
    fileClose(o.file);
    return REC264_ERR_NOMEM;
  }
  if (rc != REC264_OK) return rc;
  fileClose(o.file);
  const Rec264Header& h = o.header;
  const uint32_t durationMs = o.durationMs;
  if (width) *width = static_cast<int>(h.width);
  if (height) *height = static_cast<int>(h.height);
  if (durationSeconds) *durationSeconds = static_cast<int>(durationMs / 1000);
  if (audioType) *audioType = static_cast<int>(h.audioType);
  if (videoType) *videoType = h.magic == REC264_MAGIC_H264 ? 4 : 5;
  return REC264_OK;
}

int H264_CreateReader(H264Reader** handle, const char* path, int flag) {
  if (!handle || !path) return REC264_ERR_PARAM;
  *handle = nullptr;
  auto* r = new (std::nothrow) H264Reader;
  if (!r) return REC264_ERR_NOMEM;
  int rc;
  Opened o;
  try {
    rc = openAndLoad(path, o);
  } catch (const std::bad_alloc&) {
    fileClose(o.file);
    rc = REC264_ERR_NOMEM;
  }
  if (rc != REC264_OK) {
    delete r;
    return rc;
  }
  r->file = o.file;
  r->header = o.header;
  r->entries = std::move(o.entries);
  r->described = o.described;
  r->keys = std::move(o.keys);
  r->durationMs = o.durationMs;
  r->fileSize = o.size;
  if (!r->described && r->entries.empty()) r->durationMs = 0;
  r->headroom = flag == 0;
  r->frameBufferSize = frameBufferSizeForWidth(r->header.width);
  r->frameBuffer = static_cast<uint8_t*>(std::malloc(r->frameBufferSize));
  if (!r->frameBuffer) {
    fileClose(r->file);
    delete r;
    return REC264_ERR_NOMEM;
  }
  *handle = r;
  return REC264_OK;
}

int H264_ReadFrame(H264Reader* r, H264Frame* frame, int /*flag*/) {
  if (!r || !frame) return REC264_END;
  std::lock_guard<std::mutex> g(r->lock);
  if (!r->file) return REC264_END;
  uint8_t h[16];
  // A short read of bytes the file held when it was opened: it was cut short meanwhile.
  const int64_t at = fileTell(r->file);
  if (fileRead(h, 16, r->file) != 16) return at >= 0 && at + 16 <= r->fileSize ? REC264_ERR_READ : REC264_END;
  const ZoFrameHeader fh = ZoFrameHeader::decode(h);
  const int64_t pos = fileTell(r->file);
  if (pos < 0 || int64_t(fh.length) > r->fileSize - pos) return REC264_END;  // runs past the end
  uint8_t* dst = r->frameBuffer + (r->headroom ? 16 : 0);
  const size_t cap = r->frameBufferSize - (r->headroom ? 16 : 0);
  if (fh.length > cap) {
    // Pass over it, so that the next read starts at the next frame header.
    ZM_LOGE1("264: frame larger than the buffer, skipped", static_cast<int>(fh.length));
    if (fileSeek(r->file, pos + fh.length, SEEK_SET) != 0) return REC264_END;
    return REC264_SKIPPED;
  }
  if (fileRead(dst, fh.length, r->file) != fh.length) return REC264_ERR_READ;
  frame->timestamp = fh.timestamp;
  frame->data = dst;
  frame->length = fh.length;
  frame->magic = fh.magic;
  frame->keyFlag = fh.keyFrame;
  return REC264_OK;
}

int H264_SeekFrame(H264Reader* r, int second) {
  if (!r) return -1;
  std::lock_guard<std::mutex> g(r->lock);
  if (!r->file) return -1;
  // The last key frame at or before the second, else the first one; with none, reading stays
  // where it is.
  const uint64_t T = static_cast<uint64_t>(second < 0 ? 0 : second) * 1000u;
  if (r->described) {
    const int k = findKeyEntry(r->keys, T);
    if (k >= 0) fileSeek(r->file, r->keys[static_cast<size_t>(k)].offset, SEEK_SET);
    return 0;
  }
  const int i = findKeyEntry(r->entries, T);
  if (i < 0) return 0;
  fileSeek(r->file, r->entries[static_cast<size_t>(i)].offset, SEEK_SET);
  return 0;
}

int H264_FindIFrame(H264Reader* r, uint32_t ms) {
  if (!r) return -1;
  std::lock_guard<std::mutex> g(r->lock);
  if (!r->file) return -1;
  if (r->described) {
    for (const ScanEntry& e : r->keys)
      if (e.ms > ms) return fileSeek(r->file, e.offset, SEEK_SET) == 0 ? 0 : -1;
    return -1;
  }
  for (const IndexEntry& e : r->entries)
    if (e.ms > ms) return fileSeek(r->file, e.offset, SEEK_SET) == 0 ? 0 : -1;
  return -1;
}

int H264_GetReadProgress(H264Reader* r, int* percent) {
  if (!r || !percent) return -1;
  std::lock_guard<std::mutex> g(r->lock);
  if (!r->file || r->fileSize <= 0) return -1;
  const int64_t pos = fileTell(r->file);
  if (pos < 0) return -1;
  *percent = static_cast<int>(pos * 100 / r->fileSize);
  return 0;
}

int H264_GetFileHeader(H264Reader* r, Rec264Header* header) {
  if (!r || !header) return -1;
  std::lock_guard<std::mutex> g(r->lock);
  *header = r->header;
  return 0;
}

int H264_GetDurationMs(H264Reader* r, uint32_t* durationMs) {
  if (!r || !durationMs) return -1;
  std::lock_guard<std::mutex> g(r->lock);
  *durationMs = r->durationMs;
  return 0;
}

int H264_DestroyReader(H264Reader* r, int /*flag*/) {
  if (!r) return -1;
  {
    std::lock_guard<std::mutex> g(r->lock);
    fileClose(r->file);
    r->file = nullptr;
    std::free(r->frameBuffer);
  }
  delete r;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Writer

int H264_CreateWriter(H264Writer** handle, const char* path) {
  if (!handle || !path) return REC264_ERR_PARAM;
  auto* w = new (std::nothrow) H264Writer;
  if (!w) return REC264_ERR_NOMEM;
  try {
    w->entries.reserve(REC264_INDEX_ENTRIES);
  } catch (const std::bad_alloc&) {
    delete w;
    return REC264_ERR_NOMEM;
  }
  std::snprintf(w->path, sizeof w->path, "%s", path);
  *handle = w;
  return REC264_OK;
}

int H264_SetFileHeader(H264Writer* w, Rec264Header header) {
  if (!w) return REC264_ERR_PARAM;
  std::lock_guard<std::mutex> g(w->lock);
  if (w->file) return REC264_ERR_PARAM;
  w->header = header;
  return REC264_OK;
}

int H264_BeginWriting(H264Writer* w) {
  if (!w) return REC264_ERR_PARAM;
  std::lock_guard<std::mutex> g(w->lock);
  if (w->file) return REC264_ERR_PARAM;
  if (!w->path[0]) return REC264_ERR_OPEN;
  w->file = fileOpen(w->path, "wb+");
  if (!w->file) return REC264_ERR_OPEN;
  uint8_t h[16];
  encodeHeader(w->header, h);
  if (fileWrite(h, 16, w->file) != 16 || std::fflush(w->file) != 0) {
    fileClose(w->file);
    w->file = nullptr;
    return REC264_ERR_WRITE;
  }
  w->indexCount = 0;
  w->durationMs = 0;
  w->firstSet = false;
  w->indexHeadWritten = false;
  w->entries.clear();
  w->writePosition = kHeaderBytes;
  return REC264_OK;
}

int H264_WriteFrame(H264Writer* w, const uint8_t* data, uint32_t length, uint32_t timestamp, uint32_t magic,
                    uint32_t keyFlag) {
  if (!w || (!data && length)) return REC264_ERR_PARAM;
  std::lock_guard<std::mutex> g(w->lock);
  if (!w->file || w->indexHeadWritten) return REC264_ERR_PARAM;
  uint8_t h[16];
  ZoFrameHeader{magic, length, timestamp, keyFlag}.encode(h);
  if (fileWrite(h, 16, w->file) != 16 || fileWrite(data, length, w->file) != length ||
      (magic == kZoFrameMagicVideo && std::fflush(w->file) != 0)) {
    fileRollBack(w->file, w->writePosition);
    ZM_LOGE("264: write failed");
    return REC264_ERR_WRITE;
  }
  if (magic == kZoFrameMagicVideo) {
    if (!w->firstSet) {
      w->firstSet = true;
      w->firstVideoTimestamp = timestamp;
    }
    w->durationMs = timestamp - w->firstVideoTimestamp;
    if (keyFlag == 1 && w->entries.size() < REC264_INDEX_ENTRIES && w->writePosition <= kMaxIndexedOffset)
      w->entries.push_back(
          IndexEntry{static_cast<uint32_t>(w->writePosition), timestamp - w->firstVideoTimestamp});
  }
  w->writePosition += 16 + int64_t(length);
  return REC264_OK;
}

namespace {
int writeIndexHeadLocked(H264Writer* w) {
  uint8_t h[16];
  putLe32(h, REC264_MAGIC_INDEX);
  putLe32(h + 4, REC264_INDEX_ENTRIES * 8);
  putLe32(h + 8, w->durationMs);
  putLe32(h + 12, static_cast<uint32_t>(w->entries.size()));  // reserved: the number of entries
  if (fileWrite(h, 16, w->file) != 16) {
    fileRollBack(w->file, w->writePosition);
    return REC264_ERR_WRITE;
  }
  w->indexHeadWritten = true;
  return REC264_OK;
}
}  // namespace

int H264_WriteIndexHead(H264Writer* w) {
  if (!w) return REC264_ERR_PARAM;
  std::lock_guard<std::mutex> g(w->lock);
  if (!w->file || w->indexHeadWritten) return REC264_ERR_PARAM;
  return writeIndexHeadLocked(w);
}

int H264_EndWriting(H264Writer* w) {
  if (!w) return REC264_ERR_PARAM;
  std::lock_guard<std::mutex> g(w->lock);
  if (!w->file) return REC264_ERR_PARAM;
  // A writer that did not write the index head gets one here, so the file is always complete.
  if (!w->indexHeadWritten && writeIndexHeadLocked(w) != REC264_OK) return REC264_ERR_WRITE;
  std::vector<uint8_t> body(size_t(REC264_INDEX_ENTRIES) * 8, 0);
  for (size_t i = 0; i < w->entries.size(); ++i) {
    putLe32(&body[8 * i], w->entries[i].offset);
    putLe32(&body[8 * i + 4], w->entries[i].ms);
  }
  if (fileWrite(body.data(), body.size(), w->file) != body.size() || std::fflush(w->file) != 0) {
    fileRollBack(w->file, w->writePosition + 16);
    return REC264_ERR_WRITE;
  }
  const int rc = fileClose(w->file) == 0 ? REC264_OK : REC264_ERR_WRITE;
  w->file = nullptr;
  w->entries.clear();
  w->indexCount = 0;
  w->durationMs = 0;
  w->firstSet = false;
  w->indexHeadWritten = false;
  return rc;
}

int H264_GetWritePosition(H264Writer* w, int64_t* position) {
  if (!w || !position) return REC264_ERR_PARAM;
  std::lock_guard<std::mutex> g(w->lock);
  *position = w->file ? fileTell(w->file) : w->writePosition;
  return REC264_OK;
}

int H264_DestroyWriter(H264Writer* w) {
  if (!w) return REC264_OK;
  bool open;
  {
    std::lock_guard<std::mutex> g(w->lock);
    open = w->file != nullptr;
  }
  if (open && H264_EndWriting(w) != REC264_OK) {
    std::lock_guard<std::mutex> g(w->lock);
    fileClose(w->file);
    w->file = nullptr;
  }
  delete w;
  return REC264_OK;
}
