/*
 * Writes and reads AVI recordings whose headers fill the first 326 bytes at fixed offsets,
 * followed by interleaved chunks and an idx1 index. A writer is created, given its stream
 * settings, begun, fed frames and ended; ending patches the counts and sizes into the headers and
 * appends the index gathered in memory. A reader checks the headers, turns the index into a table
 * of key frames, then walks the chunks in file order. Chunks hold no timestamps, so reading
 * derives time from clocks that step by a fixed interval, and seeking resets those clocks with the
 * file position. The calls that work on an existing handle share its file position and counters
 * under the handle's mutex.
 */
#include "sdk/video/zo_rec_avi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "sdk/data/zo_media_log.h"
#include "sdk/video/zo_rec_file.h"

using namespace zo::rec;

namespace {

constexpr size_t kPathMax = 260;
constexpr size_t kMaxIndexEntries = 350000;  // 5.6 MB of index in memory
constexpr size_t kMaxKeyEntries = 25000;
constexpr int64_t kFirstChunk = 326;
// Base for movi-relative index offsets: the first chunk has relative offset 4, and 322 + 4 gives
// kFirstChunk.
constexpr int64_t kMoviFourcc = 322;    // the movi list's data starts here
constexpr uint32_t kMainFlags = 0x130;  // has index, interleaved, trust chunk types
// RIFF sizes are 32-bit: stop well before 4 GiB (the index still has to fit).
constexpr int64_t kMaxFileBytes = 0xFFFFFFFFll - (8ll << 20);
constexpr int kMinKeyChunk = 121;    // smaller "key" chunks are not indexed for seeking
constexpr int kTinyVideoChunk = 19;  // chunks this small carry no picture and take no time

// A seek target. The offset is absolute and points at the chunk's 8-byte header, because reading
// resumes there. Milliseconds are truncated, so the exact microseconds are kept beside them: at
// 33,333 us per picture the second picture has ms 33 but us 33333, and restarting the clocks from
// ms would add drift.
struct KeyEntry {
  uint64_t offset;
  uint64_t ms;  // what the seek compares
  int64_t us;   // where the clocks go
};

// A picture is shown at most this long: slower headers (under one frame a second, or a garbled
// value) are paced at one picture a second.
constexpr int64_t kMaxFrameUs = 1000000;

struct Idx1Entry {
  uint8_t id[4];
  uint32_t flags;
  uint32_t offset;
  uint32_t size;
};

bool fourccIs(const uint8_t* p, const char* s) { return std::memcmp(p, s, 4) == 0; }

}  // namespace

// A non-null file means writing is under way, between a successful AVI_BeginWriting and
// AVI_EndWriting; the calls test it to refuse work in the wrong state. After a completed frame,
// writePosition equals 326 + moviBytes and is where the next chunk header goes.
struct AviWriter {
  std::mutex lock;  // guards everything below
  FILE* file = nullptr;
  char path[kPathMax] = {0};
  AviVideoStream video;
  AviAudioStream audio;
  int64_t writePosition = 0;
  uint32_t videoFrames = 0;
  uint32_t audioBytes = 0;
  uint32_t moviBytes = 0;
  uint64_t firstVideoTimestamp = 0;
  bool firstVideoSet = false;
  // Span from the first picture's timestamp to the latest one's; AVI_EndWriting derives the real
  // frame rate from it.
  uint64_t videoDurationMs = 0;
  std::vector<Idx1Entry> index;
};

// The file position and the two clocks describe the same point in the recording, so code that
// moves one has to move the other, as the seeks do.
struct AviReader {
  std::mutex lock;  // guards everything below
  FILE* file = nullptr;
  int64_t fileSize = 0;
  int64_t frameUs = 40000;  // the header's microseconds per frame
  int64_t durationMs = 0;
  // Time at the end of the last chunk passed, counted from the start of the recording.
  int64_t videoClockUs = 0, audioClockUs = 0;
  bool indexLoaded = false;
  AviStreamRecord rec;
  uint32_t totalFrames = 0;
  std::vector<KeyEntry> keys;
  uint8_t* frameBuffer = nullptr;
  size_t frameBufferSize = 0;
  // When set, frames are placed 16 bytes into frameBuffer and the usable capacity shrinks by 16.
  bool headroom = false;
};

// ---------------------------------------------------------------------------------------------
// Headers

namespace {

struct Headers {
  uint32_t usPerFrame = 0;
  uint32_t totalFrames = 0;
  uint32_t width = 0, height = 0;
  int fps = 0;
  int videoCodec = 0;  // 0 x264, 1 x265
  int audioCodec = 0;  // 1 g726, 0 g711
  uint16_t channels = 0, blockAlign = 0, bits = 0;
  uint32_t sampleRate = 0, avgBytes = 0;
  uint32_t moviSize = 0;
};

// Reads the fixed headers up to the first chunk. 0 or an error code.
int readHeaders(FILE* f, Headers* h) {
  // One read covers everything before the first chunk, so a file shorter than 326 bytes is refused
  // here.
  uint8_t b[kFirstChunk];
  if (fileSeek(f, 0, SEEK_SET) != 0 || fileRead(b, sizeof b, f) != sizeof b) return AVI_ERR_FORMAT;
  if (!fourccIs(b, "RIFF") || !fourccIs(b + 8, "AVI ")) return AVI_ERR_FORMAT;
  h->usPerFrame = le32(b + 32);
  // The interval is the divisor for fps below, so zero has to be turned away first.
  if (h->usPerFrame == 0) return AVI_ERR_FORMAT;
  h->totalFrames = le32(b + 48);
  h->width = le32(b + 64);
  h->height = le32(b + 68);
  h->fps = static_cast<int>(1000000u / h->usPerFrame);
  // Both stream headers must be 56 bytes long, otherwise the fixed offsets used below would land
  // on other fields.
  if (le32(b + 104) != 56 || le32(b + 228) != 56) return AVI_ERR_FORMAT;
  if (fourccIs(b + 112, "x264"))
    h->videoCodec = 0;
  else if (fourccIs(b + 112, "x265"))
    h->videoCodec = 1;
  else {
    ZM_LOGE("avi: unknown video handler");
    return AVI_ERR_PARAM;
  }
  if (fourccIs(b + 236, "g726"))
    h->audioCodec = 1;
  else if (fourccIs(b + 236, "g711"))
    h->audioCodec = 0;
  else {
    ZM_LOGE("avi: unknown sound handler");
    return AVI_ERR_PARAM;
  }
  h->channels = le16(b + 298);
  h->sampleRate = le32(b + 300);
  h->avgBytes = le32(b + 304);
  h->blockAlign = le16(b + 308);
  h->bits = le16(b + 310);
  if (!fourccIs(b + 314, "LIST") || !fourccIs(b + 322, "movi")) return AVI_ERR_FORMAT;
  h->moviSize = le32(b + 318);
  return AVI_OK;
}

// Pictures step by the header's own interval, so pace, length and seek times agree with what
// any other reader of the file shows.
int64_t frameUsFor(uint32_t usPerFrame) { return std::clamp<int64_t>(int64_t(usPerFrame), 1, kMaxFrameUs); }

// Splits durationMs for the stream record: 3,725,000 ms becomes 1 h, 2 min, 5 s. It must run after
// loadIndex, which may replace the duration taken from the header.
void setHms(AviReader* r) {
  const int64_t s = r->durationMs / 1000;
  r->rec.hours = static_cast<int>(s / 3600);
  r->rec.minutes = static_cast<int>(s / 60 % 60);
  r->rec.seconds = static_cast<int>(s % 60);
  r->rec.durationMs = r->durationMs;
}

// Loads the key-frame table from idx1.
void loadIndex(AviReader* r, uint32_t moviSize) {
  // The movi size counts from the "movi" fourcc at 322, so adding it gives the byte after the last
  // chunk. With 1,000 bytes of chunks the size is 1,004 and the index is expected at 1,326.
  const int64_t idxAt = kMoviFourcc + int64_t(moviSize);
  uint8_t h[8];
  if (idxAt + 8 > r->fileSize || fileSeek(r->file, idxAt, SEEK_SET) != 0 || fileRead(h, 8, r->file) != 8 ||
      !fourccIs(h, "idx1"))
    return;
  uint64_t count = le32(h + 4) / 16;
  // The count is also limited to the entries the file has room for, so an oversized length field
  // can't drive the loop past the end.
  count = std::min<uint64_t>(count, uint64_t(r->fileSize - idxAt - 8) / 16);
  std::vector<uint8_t> e(16);
  int64_t base = -1;  // offsets relative to the movi list in files from other writers
  uint64_t videoChunks = 0;
  bool sawVideo = false;
  for (uint64_t i = 0; i < count; ++i) {
    if (fileRead(e.data(), 16, r->file) != 16) break;
    const uint32_t offset = le32(&e[8]);
    // The first entry decides for the whole table. AVI_WriteFrame stores absolute offsets, so its
    // first is 326 and the base is 0; a first offset of 4 is below 318 and is taken as relative to
    // 322.
    if (base < 0) base = offset < kFirstChunk - 8 ? kMoviFourcc : 0;
    if (!fourccIs(e.data(), "00dc")) continue;
    const uint32_t size = le32(&e[12]);
    // Start time of this picture, taken before it is counted: with 50 pictures ahead of it at
    // 40,000 us, a key frame gets 2,000,000 us, or 2,000 ms.
    const int64_t us = int64_t(videoChunks) * r->frameUs;
    if ((le32(&e[4]) & 0x10) && size >= static_cast<uint32_t>(kMinKeyChunk) &&
        r->keys.size() < kMaxKeyEntries)
      r->keys.push_back(KeyEntry{uint64_t(base) + offset, uint64_t(us / 1000), us});
    if (size > static_cast<uint32_t>(kTinyVideoChunk + 4)) ++videoChunks;
    sawVideo = true;
  }
  // The length is that of all the pictures: the last one is shown for an interval too.
  if (sawVideo) r->durationMs = int64_t(videoChunks) * r->frameUs / 1000;
}

}  // namespace

int AVI_Get_Stream_Info(const char* path, int* width, int* height, int* durationSeconds, int* frameRate,
                        int* audioType, int* videoType) {
  if (!path) return AVI_ERR_PARAM;
  FILE* f = fileOpen(path, "rb");
  if (!f) return AVI_ERR_OPEN;
  Headers h;
  const int rc = readHeaders(f, &h);
  fileClose(f);
  if (rc != AVI_OK) return rc;
  if (width) *width = static_cast<int>(h.width);
  if (height) *height = static_cast<int>(h.height);
  if (frameRate) *frameRate = h.fps;
  // Uses the frame count in the header and doesn't read the index: 300 frames at 40,000 us give 12
  // seconds.
  if (durationSeconds)
    *durationSeconds = static_cast<int>(int64_t(h.totalFrames) * frameUsFor(h.usPerFrame) / 1000000);
  if (videoType) *videoType = h.videoCodec == 1 ? 5 : 0;
  if (audioType) *audioType = h.audioCodec;
  return AVI_OK;
}

int AVI_CreateReader_Ext(AviReader** handle, const char* path, int flag) {
  if (!handle || !path) return AVI_ERR_PARAM;
  *handle = nullptr;
  auto* r = new (std::nothrow) AviReader;
  if (!r) return AVI_ERR_NOMEM;
  r->file = fileOpen(path, "rb");
  if (!r->file) {
    delete r;
    return AVI_ERR_OPEN;
  }
  Headers h;
  int rc = readHeaders(r->file, &h);
  if (rc == AVI_OK) {
    r->fileSize = fileSize(r->file);
    r->frameUs = frameUsFor(h.usPerFrame);
    r->totalFrames = h.totalFrames;
    r->rec.videoCodec = h.videoCodec;
    r->rec.audioCodec = h.audioCodec;
    r->rec.frameRate = h.fps;
    r->rec.width = static_cast<int>(h.width);
    r->rec.height = static_cast<int>(h.height);
    r->rec.channels = h.channels;
    r->rec.sampleRate = static_cast<int>(h.sampleRate);
    r->rec.avgBytesPerSec = static_cast<int>(h.avgBytes);
    r->rec.blockAlign = h.blockAlign;
    r->rec.bitsPerSample = h.bits;
    // Provisional length from the header; loadIndex replaces it if the index lists video.
    r->durationMs = int64_t(h.totalFrames) * r->frameUs / 1000;
    r->headroom = flag == 0;
    r->frameBufferSize = frameBufferSizeForWidth(h.width);
    r->frameBuffer = static_cast<uint8_t*>(std::malloc(r->frameBufferSize));
    if (!r->frameBuffer) rc = AVI_ERR_NOMEM;
  }
  if (rc == AVI_OK) {
    // Growing the key table can throw, and the exception has to become an error code here so that
    // the cleanup below still runs.
    try {
      if (h.moviSize != 0) loadIndex(r, h.moviSize);
    } catch (const std::bad_alloc&) {
      rc = AVI_ERR_NOMEM;
    }
    // Set even if no idx1 was found. AVI_SeekFrame then succeeds without moving, and
    // AVI_SeekNextIFrame returns -1 because the table is empty.
    r->indexLoaded = true;
    setHms(r);
    // Loading the index moved the file position, so it goes back to the first chunk for the first
    // AVI_ReadFrame.
    if (fileSeek(r->file, kFirstChunk, SEEK_SET) != 0) rc = AVI_ERR_FORMAT;
  }
  if (rc != AVI_OK) {
    ZM_LOGE1("avi: reader not made", rc);
    fileClose(r->file);
    std::free(r->frameBuffer);
    delete r;
    return rc;
  }
  *handle = r;
  return AVI_OK;
}

// Steps the clock of the chunk's stream first and then reports it, so a frame's time is the end of
// its interval: at 40,000 us per picture the first picture gets 400,000 units of 100 ns. A chunk
// skipped for its size still advances the clock, which keeps later frames on time.
int AVI_ReadFrame(AviReader* r, AviFrame* frame, int /*flag*/) {
  if (!r || !frame) return AVI_ERR_HANDLE;
  std::lock_guard<std::mutex> g(r->lock);
  if (!r->file) return AVI_ERR_HANDLE;
  uint8_t h[8];
  // A short read of bytes the file held when it was opened: it was cut short meanwhile.
  const int64_t at = fileTell(r->file);
  if (fileRead(h, 8, r->file) != 8) return at >= 0 && at + 8 <= r->fileSize ? AVI_ERR_READ : AVI_ERR_END;
  const uint32_t size = le32(h + 4);
  uint32_t kind;
  if (fourccIs(h, "01wb")) {
    kind = 2;
    // Sound chunks carry no duration, so each one counts as 20 ms whatever its size.
    r->audioClockUs += 20000;
  } else if (fourccIs(h, "00dc")) {
    kind = 1;
    r->videoClockUs += r->frameUs;
  } else {
    // The idx1 header after the last chunk normally ends the reading here. Its 8 bytes are
    // consumed, so a caller has to seek before it reads again.
    ZM_LOGE1("avi: end of chunks", static_cast<int>(size));
    return AVI_ERR_END;
  }
  const int64_t pos = fileTell(r->file);
  const int64_t padded = int64_t(size) + (size & 1);
  // A chunk that claims more bytes than the file held at opening ends the reading, before anything
  // is copied.
  if (pos < 0 || int64_t(size) > r->fileSize - pos) return AVI_ERR_END;
  uint8_t* dst = r->frameBuffer + (r->headroom ? 16 : 0);
  const size_t cap = r->frameBufferSize - (r->headroom ? 16 : 0);
  if (size > cap) {
    ZM_LOGE1("avi: chunk larger than the buffer, skipped", static_cast<int>(size));
    // Moves past the payload and its pad byte, so the next call starts at a chunk header.
    fileSeek(r->file, pos + padded, SEEK_SET);
    return AVI_SKIPPED;
  }
  if (fileRead(dst, size, r->file) != size) return AVI_ERR_READ;
  if (size & 1) fileSeek(r->file, pos + padded, SEEK_SET);  // RIFF pad byte
  uint32_t key = 0;
  // Looks at the NAL header byte behind a four-byte start code. H.265 keeps the type above the
  // lowest bit, so 0x40 gives 32, a parameter set; H.264 keeps it in the low five bits, so 0x67
  // gives 7. Parameter sets count as key because they precede a key picture.
  if (size >= 5) {
    if (r->rec.videoCodec == 1) {
      const int t = dst[4] >> 1;
      key = (t == 19 || t == 32 || t == 33 || t == 34 || t == 39) ? 1 : 0;
    } else {
      key = (dst[4] & 0x1F) == 7 ? 1 : 0;
    }
  }
  // Takes back the step made above, so a chunk of 19 bytes or less reports the previous picture's
  // time.
  if (kind == 1 && size <= static_cast<uint32_t>(kTinyVideoChunk)) r->videoClockUs -= r->frameUs;
  frame->time = (kind == 1 ? r->videoClockUs : r->audioClockUs) * 10;
  frame->data = dst;
  frame->size = size;
  frame->kind = kind;
  frame->keyFlag = key;
  return AVI_OK;
}

// Negative times become 0, and a time equal to the duration is still accepted. On a hit the file
// position and both clocks move together to the start of the key frame.
int AVI_SeekFrame(AviReader* r, int64_t ms) {
  if (!r) return AVI_ERR_HANDLE;
  std::lock_guard<std::mutex> g(r->lock);
  if (!r->indexLoaded) return -1;
  if (ms < 0) ms = 0;
  if (ms > r->durationMs) {
    ZM_LOGE1("avi: seek beyond the end", static_cast<int>(ms));
    return AVI_ERR_RANGE;
  }
  const int i = findKeyEntry(r->keys, uint64_t(ms));
  if (i < 0) return AVI_OK;  // no key frame indexed: stay where the reading is
  fileSeek(r->file, static_cast<int64_t>(r->keys[size_t(i)].offset), SEEK_SET);
  r->videoClockUs = r->audioClockUs = r->keys[size_t(i)].us;
  return AVI_OK;
}

// Goes to the first key frame that starts at or after the video clock. Reading a picture moves the
// clock past that picture's start, so calls alternated with reads step from key frame to key
// frame; two calls with no read between them land on the same one.
int AVI_SeekNextIFrame(AviReader* r) {
  if (!r) return AVI_ERR_HANDLE;
  std::lock_guard<std::mutex> g(r->lock);
  if (!r->indexLoaded || r->keys.empty()) return -1;
  if (r->videoClockUs / 1000 > r->durationMs) return AVI_ERR_RANGE;
  for (const KeyEntry& k : r->keys) {
    if (k.us >= r->videoClockUs) {
      fileSeek(r->file, static_cast<int64_t>(k.offset), SEEK_SET);
      r->videoClockUs = r->audioClockUs = k.us;
      return AVI_OK;
    }
  }
  return -1;
}

// Share of the file's bytes passed, not of its playing time. Headers and index count too, so the
// value stays below 100 after the last chunk if an index follows.
int AVI_GetReadProgress(AviReader* r, int* percent) {
  if (!r || !percent) return -1;
  std::lock_guard<std::mutex> g(r->lock);
  const int64_t pos = fileTell(r->file);
  if (pos < 0 || r->fileSize <= 0) return -1;
  *percent = static_cast<int>(pos * 100 / r->fileSize);
  return 0;
}

int AVI_GetStreamRecord(AviReader* r, AviStreamRecord* record) {
  if (!r || !record) return AVI_ERR_HANDLE;
  std::lock_guard<std::mutex> g(r->lock);
  *record = r->rec;
  return AVI_OK;
}

// The inner scope releases the mutex before the object that contains it is deleted. No other
// thread may still be using the handle.
int AVI_DestroyReader(AviReader* r, int /*flag*/) {
  if (!r) return AVI_ERR_HANDLE;
  {
    std::lock_guard<std::mutex> g(r->lock);
    fileClose(r->file);
    r->file = nullptr;
    std::free(r->frameBuffer);
  }
  delete r;
  return AVI_OK;
}

// ---------------------------------------------------------------------------------------------
// Writer

int AVI_CreateWriter(AviWriter** handle, const char* path) {
  if (!handle || !path) return AVI_ERR_PARAM;
  auto* w = new (std::nothrow) AviWriter;
  if (!w) return AVI_ERR_NOMEM;
  std::snprintf(w->path, sizeof w->path, "%s", path);
  *handle = w;
  return AVI_OK;
}

int AVI_SetVideoStream(AviWriter* w, AviVideoStream stream) {
  if (!w) return AVI_ERR_PARAM;
  std::lock_guard<std::mutex> g(w->lock);
  // Refused while the file is open, because the headers were already built from these settings.
  if (w->file) return AVI_ERR_PARAM;
  w->video = stream;
  return AVI_OK;
}

int AVI_SetAudioStream(AviWriter* w, AviAudioStream stream) {
  if (!w) return AVI_ERR_PARAM;
  std::lock_guard<std::mutex> g(w->lock);
  if (w->file) return AVI_ERR_PARAM;
  w->audio = stream;
  return AVI_OK;
}

namespace {

// Lays out the 326 header bytes with the counts still zero. AVI_EndWriting patches offsets 4, 48,
// 140, 264 and 318, and on a changed rate 32 and 132, so moving a field means changing that code
// and readHeaders too.
std::vector<uint8_t> buildHeaders(const AviWriter* w) {
  std::vector<uint8_t> b(kFirstChunk, 0);
  auto fcc = [&](size_t at, const char* s) { std::memcpy(&b[at], s, 4); };
  auto u32 = [&](size_t at, uint32_t v) { putLe32(&b[at], v); };
  auto u16 = [&](size_t at, uint16_t v) { putLe16(&b[at], v); };
  const bool hevc = w->video.codec == 1;
  const bool g726 = w->audio.codec == 1;
  const uint32_t fps = w->video.frameRate;
  fcc(0, "RIFF");
  fcc(8, "AVI ");
  fcc(12, "LIST");
  // List sizes leave out the 8 bytes of tag and size. Here 4 for "hdrl", 64 for avih, 124 for the
  // video list and 102 for the sound list make 294, which puts the movi list at 20 + 294 = 314.
  u32(16, 294);
  fcc(20, "hdrl");
  fcc(24, "avih");
  u32(28, 56);
  u32(32, 1000000u / fps);
  u32(36, 0x40000000);
  u32(44, kMainFlags);
  u32(56, 2);
  u32(60, 0x40000000);
  u32(64, w->video.width);
  u32(68, w->video.height);
  fcc(88, "LIST");
  // 4 for "strl", 8 + 56 for strh and 8 + 40 for strf.
  u32(92, 116);
  fcc(96, "strl");
  fcc(100, "strh");
  u32(104, 56);
  fcc(108, "vids");
  fcc(112, hevc ? "x265" : "x264");
  u32(128, 1);
  u32(132, fps);
  u32(148, 10000);
  u16(160, static_cast<uint16_t>(w->video.width));
  u16(162, static_cast<uint16_t>(w->video.height));
  fcc(164, "strf");
  u32(168, 40);
  u32(172, 40);
  u32(176, w->video.width);
  u32(180, w->video.height);
  u16(184, 1);
  u16(186, 24);
  fcc(188, hevc ? "H265" : "H264");
  u32(192, w->video.width * w->video.height * 4);
  fcc(212, "LIST");
  // 4 for "strl", 8 + 56 for strh and 8 + 18 for strf.
  u32(216, 94);
  fcc(220, "strl");
  fcc(224, "strh");
  u32(228, 56);
  fcc(232, "auds");
  fcc(236, g726 ? "g726" : "g711");
  u32(252, g726 ? 4 : 1);
  u32(256, w->audio.sampleRate);
  u32(272, 10000);
  u32(276, 1);
  fcc(288, "strf");
  u32(292, 18);
  u16(296, g726 ? 0x45 : 6);
  u16(298, w->audio.channels);
  u32(300, w->audio.sampleRate);
  u32(304, w->audio.avgBytesPerSec);
  u16(308, w->audio.blockAlign);
  u16(310, w->audio.bitsPerSample);
  u16(312, 0);  // no extra format bytes
  fcc(314, "LIST");
  fcc(322, "movi");
  // Covers just the "movi" fourcc until the recording is ended. In a file that was not ended,
  // loadIndex therefore looks at 326, finds no idx1 there, and the chunks can still be read in
  // order.
  u32(318, 4);
  return b;
}

// Leaves the file position behind the patched bytes. AVI_WriteFrame appends without seeking, so
// patching has to wait until the last chunk is written.
bool writeAt(FILE* f, int64_t at, const void* p, size_t n) {
  return fileSeek(f, at, SEEK_SET) == 0 && fileWrite(p, n, f) == n;
}

bool put32At(FILE* f, int64_t at, uint32_t v) {
  uint8_t b[4];
  putLe32(b, v);
  return writeAt(f, at, b, 4);
}

}  // namespace

int AVI_BeginWriting(AviWriter* w) {
  if (!w) return AVI_ERR_PARAM;
  std::lock_guard<std::mutex> g(w->lock);
  if (w->file) return AVI_ERR_PARAM;
  if (!w->path[0]) return AVI_ERR_OPEN;
  // buildHeaders divides by the rate, so zero must be replaced before it runs.
  if (w->video.frameRate == 0) w->video.frameRate = 25;
  w->file = fileOpen(w->path, "wb+");
  if (!w->file) return AVI_ERR_OPEN;
  const std::vector<uint8_t> h = buildHeaders(w);
  if (fileWrite(h.data(), h.size(), w->file) != h.size() || std::fflush(w->file) != 0) {
    fileClose(w->file);
    w->file = nullptr;
    return AVI_ERR_WRITE;
  }
  // Resetting everything lets a handle begin again after AVI_EndWriting; the same path is then
  // overwritten.
  w->writePosition = kFirstChunk;
  w->videoFrames = w->audioBytes = w->moviBytes = 0;
  w->firstVideoTimestamp = w->videoDurationMs = 0;
  w->firstVideoSet = false;
  w->index.clear();
  return AVI_OK;
}

// Appends one chunk and its index entry. Counters and index change after the whole chunk is
// written, so a failed write leaves them describing the last complete chunk.
int AVI_WriteFrame(AviWriter* w, const uint8_t* data, uint32_t size, int type, uint32_t timestampMs) {
  if (!w || (!data && size)) return AVI_ERR_PARAM;
  std::lock_guard<std::mutex> g(w->lock);
  if (!w->file) return AVI_ERR_PARAM;
  if (type != AVI_FRAME_KEY && type != AVI_FRAME_VIDEO && type != AVI_FRAME_AUDIO) return AVI_ERR_PARAM;
  const bool video = type != AVI_FRAME_AUDIO;
  const uint32_t padded = size + (size & 1);
  // Room for the index including this chunk's entry, plus the 8-byte idx1 header, so that
  // AVI_EndWriting can still append it within the limit.
  const int64_t indexBytes = int64_t(w->index.size() + 1) * 16 + 8;
  if (w->writePosition + 8 + padded + indexBytes > kMaxFileBytes) return AVI_ERR_WRITE;
  uint8_t h[8];
  std::memcpy(h, video ? "00dc" : "01wb", 4);
  putLe32(h + 4, size);  // the true size; an odd chunk is followed by one pad byte
  const uint8_t pad = 0;
  // Each picture is flushed, and sound waits for the next picture's flush, which saves a flush per
  // small sound chunk.
  if (fileWrite(h, 8, w->file) != 8 || fileWrite(data, size, w->file) != size ||
      ((size & 1) && fileWrite(&pad, 1, w->file) != 1) || (video && std::fflush(w->file) != 0)) {
    fileRollBack(w->file, w->writePosition);
    ZM_LOGE("avi: write failed");
    return AVI_ERR_WRITE;
  }
  // Beyond the cap chunks are still stored and can be read in order, but they get no entry for
  // seeking or for the length that loadIndex counts.
  if (w->index.size() < kMaxIndexEntries) {
    Idx1Entry e;
    std::memcpy(e.id, h, 4);
    // loadIndex tests this same bit to choose its seek targets.
    e.flags = type == AVI_FRAME_KEY ? 0x10 : 0;
    e.offset = static_cast<uint32_t>(w->writePosition);
    e.size = size;
    w->index.push_back(e);
  }
  if (video) {
    ++w->videoFrames;
    if (!w->firstVideoSet) {
      w->firstVideoSet = true;
      w->firstVideoTimestamp = timestampMs;
    }
    // A timestamp before the first one wraps to a huge value, which the range test in
    // AVI_EndWriting rejects.
    w->videoDurationMs = timestampMs - w->firstVideoTimestamp;
  } else {
    w->audioBytes += size;
  }
  w->writePosition += 8 + padded;
  w->moviBytes += 8 + padded;
  return AVI_OK;
}

int AVI_GetWritePosition(AviWriter* w, int64_t* position) {
  if (!w || !position) return AVI_ERR_PARAM;
  std::lock_guard<std::mutex> g(w->lock);
  if (!w->file) return AVI_ERR_PARAM;
  *position = w->writePosition;
  return AVI_OK;
}

// Completes the headers, appends the index and closes the file. The file is closed and the handle
// returns to its idle state even if a write failed.
int AVI_EndWriting(AviWriter* w) {
  if (!w) return AVI_ERR_PARAM;
  std::lock_guard<std::mutex> g(w->lock);
  if (!w->file) return AVI_ERR_PARAM;
  FILE* f = w->file;
  bool ok = true;
  const uint32_t v = w->videoFrames;
  if (v > 1) {
    // v frames span v - 1 intervals.
    const uint64_t perFrame = w->videoDurationMs / (v - 1);
    // The bounds keep the division defined and the rate at 1 or more. With 101 pictures over 6,600
    // ms, perFrame is 66, the rate becomes 15 and the interval 66,666 us; at 40 ms a configured
    // rate of 25 already matches and nothing is patched.
    if (perFrame >= 1 && perFrame <= 1000 && 1000 / perFrame != w->video.frameRate) {
      const uint32_t rate = static_cast<uint32_t>(1000 / perFrame);
      ok = put32At(f, 32, 1000000u / rate) && put32At(f, 132, rate);
    }
  }
  // The extra 4 is the "movi" fourcc, which the list size includes.
  ok = ok && put32At(f, 48, v) && put32At(f, 140, v) && put32At(f, 264, w->audioBytes) &&
       put32At(f, 318, w->moviBytes + 4);
  if (ok) {
    std::vector<uint8_t> idx(8 + w->index.size() * 16);
    std::memcpy(idx.data(), "idx1", 4);
    putLe32(&idx[4], static_cast<uint32_t>(w->index.size() * 16));
    for (size_t i = 0; i < w->index.size(); ++i) {
      uint8_t* p = &idx[8 + 16 * i];
      std::memcpy(p, w->index[i].id, 4);
      putLe32(p + 4, w->index[i].flags);
      putLe32(p + 8, w->index[i].offset);
      putLe32(p + 12, w->index[i].size);
    }
    // The index starts right behind the last chunk, where loadIndex looks for it. The RIFF size is
    // the whole file less its first 8 bytes.
    ok = writeAt(f, w->writePosition, idx.data(), idx.size()) &&
         put32At(f, 4, static_cast<uint32_t>(w->writePosition + int64_t(idx.size()) - 8)) &&
         std::fflush(f) == 0;
  }
  if (fileClose(f) != 0) ok = false;
  w->file = nullptr;
  return ok ? AVI_OK : AVI_ERR_WRITE;
}

// Ends a recording still open, but drops the result, so a caller that needs to know about write
// errors calls AVI_EndWriting first. The lock is released before that call because AVI_EndWriting
// takes the same non-recursive mutex.
int AVI_DestroyWriter(AviWriter* w) {
  if (!w) return AVI_OK;
  bool open;
  {
    std::lock_guard<std::mutex> g(w->lock);
    open = w->file != nullptr;
  }
  if (open) AVI_EndWriting(w);
  delete w;
  return AVI_OK;
}
