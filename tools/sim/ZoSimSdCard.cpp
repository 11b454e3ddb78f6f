/*
 * Scans a folder into a list of recordings sorted by start time, and reads one recording back as
 * frames. A raw stream is split into NAL units, grouped into pictures and timed by picture index,
 * while an AVI goes through the SDK's reader. Loading uses the same splitter to get a raw stream's
 * duration and to find the key picture whose parameter set gives its size. The scan keeps only
 * paths and metadata, so reading frames opens the file again. A file that fails a check is left
 * out without failing the scan.
 */
#include "tools/sim/ZoSimSdCard.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "sdk/data/ZoAnnexB.h"
#include "sdk/data/ZoBitReader.h"
#include "sdk/data/zo_mp4_boxes.h"
#include "sdk/video/zo_rec_avi.h"

namespace {

// Longest recording file taken: sizes travel as u32 in the list replies, and the card reads an
// Annex-B file whole to count its pictures.
constexpr uint64_t kMaxFileBytes = std::numeric_limits<uint32_t>::max();

// Needs the 14 digits plus at least one more character for an extension. Negative seconds are
// refused, so a start before 1970 is rejected along with a malformed one. The outputs are written
// only on success.
bool parseStart(const std::string& name, ZoTimeDay* start, int64_t* seconds) {
  if (name.size() < 15) return false;
  int64_t s = ZoSimParseLocalTime(name, true);
  if (s < 0) return false;
  *seconds = s;
  *start = zoTimeDayFromSeconds(s);
  return true;
}

bool readWhole(const std::string& path, std::vector<uint8_t>* out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t chunk[65536];
  size_t n;
  out->clear();
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  // After an error `out` still holds the bytes read so far.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool isVcl(int type, int codec) { return codec == 5 ? (type >= 0 && type <= 31) : (type >= 1 && type <= 5); }

// Non-picture units that open a new access unit when they follow a picture's slices.
bool opensAccessUnit(int type, int codec) {
  // H.265 parameter sets, delimiter and prefix SEI (39) come before a picture. Suffix SEI (40) is
  // left out because it belongs to the picture already collected.
  if (codec == 5)
    return (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44) ||
           (type >= 48 && type <= 55);
  return type == 6 || type == 7 || type == 8 || type == 9 || (type >= 14 && type <= 18);
}

// The slice is its picture's first: first_mb_in_slice = 0 (ue(v) "1") for H.264,
// first_slice_segment_in_pic_flag for H.265.
bool firstSlice(const uint8_t* nal, size_t size, int codec) {
  // Skips the NAL header, two bytes in H.265 and one in H.264, to test the top bit of the first
  // payload byte.
  size_t at = codec == 5 ? 2 : 1;
  return size > at && (nal[at] & 0x80) != 0;
}

bool isKeyUnit(int type, int codec) {
  return ZoIsKeyNalType(type, codec) || (codec == 5 ? type >= 32 && type <= 34 : type == 7 || type == 8);
}

// Access units of an Annex-B stream, cut where a new picture begins.
void splitPictures(const std::vector<uint8_t>& data, int codec, std::vector<ZoSimFrame>* out) {
  std::vector<ZoNalUnit> nals = ZoSplitNalUnits(data.data(), data.size());
  ZoSimFrame cur;
  bool hasPicture = false;
  // Emits the collected unit only if it holds a picture, so parameter sets or SEI left after the
  // last picture are dropped at the final call. The time comes from the count already in `out`,
  // which must therefore start empty: the fourth picture gets 3 * 1000 / 25 = 120 ms.
  auto flush = [&] {
    if (hasPicture) {
      cur.timeMs = uint32_t(out->size() * 1000 / ZoSimSdCard::kFrameRate);
      out->push_back(std::move(cur));
    }
    cur = ZoSimFrame{};
    hasPicture = false;
  };
  for (const ZoNalUnit& u : nals) {
    if (u.size == 0) continue;
    const uint8_t* nal = data.data() + u.start;
    int type = ZoNalType(nal, u.size, codec);
    bool vcl = isVcl(type, codec);
    // The cut happens before the unit is appended, so parameter sets and SEI go with the picture
    // they precede. Later slices of the same picture do not cut.
    if (hasPicture && ((vcl && firstSlice(nal, u.size, codec)) || (!vcl && opensAccessUnit(type, codec))))
      flush();
    // Every unit gets a four-byte start code, whatever length its start code had in the file.
    static const uint8_t kStart[4] = {0, 0, 0, 1};
    cur.data.insert(cur.data.end(), kStart, kStart + 4);
    cur.data.insert(cur.data.end(), nal, nal + u.size);
    if (isKeyUnit(type, codec)) cur.key = true;
    if (vcl) hasPicture = true;
  }
  flush();
}

bool sizeOk(uint64_t w, uint64_t h) { return w >= 16 && h >= 16 && w <= 8192 && h <= 8192; }

// Walks the H.264 sequence parameter set in bitstream order. Fields that are not needed must still
// be consumed, since one missed bit shifts all that follow. `size` must be at least 1, which the
// caller ensures.
bool h264Size(const uint8_t* nal, size_t size, int* width, int* height) {
  ZoBitReader b(zo::mp4::unescapeRbsp(nal + 1, size - 1));
  uint32_t profile = b.bits(8);
  b.skip(16);  // constraint flags, level
  b.ue();      // sps id
  uint32_t chroma = 1;
  // Only these profiles carry the chroma format, bit depths and scaling matrices; for others
  // chroma stays 1 (4:2:0).
  static const uint32_t kHighProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
  if (std::find(std::begin(kHighProfiles), std::end(kHighProfiles), profile) != std::end(kHighProfiles)) {
    chroma = b.ue();
    if (chroma == 3) b.bits(1);
    b.ue();
    b.ue();
    b.bits(1);
    if (b.bits(1)) {  // scaling matrices
      for (int i = 0; i < (chroma != 3 ? 8 : 12) && b.ok(); ++i) {
        if (!b.bits(1)) continue;
        // The first six lists have 16 entries, the rest 64. Once `next` becomes 0, no more deltas
        // are stored for that list: with last = 8 and delta = -8, (8 - 8 + 256) % 256 = 0 and
        // reading stops.
        int n = i < 6 ? 16 : 64, last = 8, next = 8;
        for (int j = 0; j < n && b.ok(); ++j) {
          if (next != 0) {
            int32_t delta = b.se();
            if (delta < -128 || delta > 127) return false;  // a delta scale is one signed byte
            next = (last + delta + 256) % 256;
          }
          last = next == 0 ? last : next;
        }
      }
    }
  }
  b.ue();  // log2_max_frame_num
  uint32_t pocType = b.ue();
  if (pocType == 0) {
    b.ue();
  } else if (pocType == 1) {
    b.bits(1);
    b.se();
    b.se();
    uint32_t n = b.ue();
    if (n > 255) return false;
    for (uint32_t i = 0; i < n && b.ok(); ++i) b.se();
  }
  b.ue();  // reference frames
  b.bits(1);
  // Widened before adding 1, so the largest 32-bit value does not wrap to 0.
  uint64_t mbW = uint64_t(b.ue()) + 1, mapH = uint64_t(b.ue()) + 1;
  uint32_t frameOnly = b.bits(1);
  if (!frameOnly) b.bits(1);
  b.bits(1);
  uint64_t cl = 0, cr = 0, ct = 0, cb = 0;
  if (b.bits(1)) cl = b.ue(), cr = b.ue(), ct = b.ue(), cb = b.ue();
  if (!b.ok()) return false;
  uint64_t unitX = chroma == 0 || chroma == 3 ? 1 : 2;
  // Crop offsets count chroma units, doubled vertically when frames may be coded as fields. For
  // 1080p, mapH = 68 gives 1088 lines; with chroma 1 and frameOnly 1 the unit is 2, so a bottom
  // crop of 4 removes 8 and leaves 1080.
  uint64_t unitY = (chroma == 1 ? 2 : 1) * (2 - frameOnly);
  uint64_t w = mbW * 16, h = mapH * 16 * (2 - frameOnly);
  // Checked before subtracting, because the unsigned values would wrap if the crop exceeded the
  // picture.
  if (unitX * (cl + cr) >= w || unitY * (ct + cb) >= h) return false;
  w -= unitX * (cl + cr);
  h -= unitY * (ct + cb);
  if (!sizeOk(w, h)) return false;
  *width = int(w);
  *height = int(h);
  return true;
}

bool h265Size(const uint8_t* nal, size_t size, int* width, int* height) {
  if (size < 3) return false;
  ZoBitReader b(zo::mp4::unescapeRbsp(nal + 2, size - 2));
  b.bits(4);  // vps id
  uint32_t subLayers = b.bits(3);
  b.bits(1);
  b.skip(88 + 8);  // general profile, tier and level
  // The flags of all sub-layers come first, then padding, then the data they announce, so they
  // have to be kept for the second loop.
  std::vector<std::pair<bool, bool>> present(subLayers);
  for (auto& p : present) p.first = b.bits(1), p.second = b.bits(1);
  // Two alignment bits for each unused slot up to eight, present only when there are sub-layers.
  if (subLayers > 0)
    for (uint32_t i = subLayers; i < 8; ++i) b.bits(2);
  for (auto& p : present) {
    if (p.first) b.skip(88);
    if (p.second) b.skip(8);
  }
  b.ue();  // sps id
  uint32_t chroma = b.ue();
  if (chroma == 3) b.bits(1);
  uint64_t w = b.ue(), h = b.ue();
  if (b.bits(1)) {
    uint64_t l = b.ue(), r = b.ue(), t = b.ue(), bo = b.ue();
    uint64_t subW = chroma == 1 || chroma == 2 ? 2 : 1, subH = chroma == 1 ? 2 : 1;
    if (subW * (l + r) >= w || subH * (t + bo) >= h) return false;
    w -= subW * (l + r);
    h -= subH * (t + bo);
  }
  if (!b.ok() || !sizeOk(w, h)) return false;
  *width = int(w);
  *height = int(h);
  return true;
}

}  // namespace

// The first sequence parameter set found decides the result; if it cannot be parsed, later ones
// are not tried. Width and height stay untouched on failure.
bool ZoSimPictureSize(const uint8_t* data, size_t length, int codec, int* width, int* height) {
  for (const ZoNalUnit& u : ZoSplitNalUnits(data, length)) {
    const uint8_t* nal = data + u.start;
    int type = ZoNalType(nal, u.size, codec);
    if (codec == 5 && type == 33) return h265Size(nal, u.size, width, height);
    if (codec != 5 && type == 7 && u.size > 1) return h264Size(nal, u.size, width, height);
  }
  return false;
}

// Packs the fields into one integer with the year highest, so a single comparison orders them.
// Each field below the year has eight bits.
int ZoSimCompareTime(const ZoTimeDay& a, const ZoTimeDay& b) {
  auto key = [](const ZoTimeDay& t) {
    return (int64_t(t.year) << 40) | (int64_t(t.month) << 32) | (int64_t(t.day) << 24) |
           (int64_t(t.hour) << 16) | (int64_t(t.minute) << 8) | int64_t(t.second);
  };
  int64_t ka = key(a), kb = key(b);
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

// Replaces the whole list, so pointers from find() and references into all() do not survive a
// call. If the folder cannot be opened the list is left empty.
bool ZoSimSdCard::load(const std::string& dir) {
  recordings_.clear();
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  // readdir gives no fixed order. Sorting by name, together with the stable sort below, makes
  // recordings with equal starts come out in name order, and find() returns the first of them.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    ZoSimRecording r;
    std::string ext = name.size() > 14 ? name.substr(14) : "";
    // An optional type suffix: _M manual (1), _A alarm (2), _P plan (3), or the digit.
    if (ext.size() > 2 && ext[0] == '_') {
      static const std::string kTypes = "0MAP";
      // The position in kTypes is the type: "20240102030405_A.h264" leaves "_A.h264", 'A' is at 2,
      // and ".h264" remains as the extension.
      size_t t = kTypes.find(ext[1]);
      if (t == std::string::npos && ext[1] >= '0' && ext[1] <= '3') t = size_t(ext[1] - '0');
      if (t == std::string::npos) continue;
      r.type = int8_t(t);
      ext = ext.substr(2);
    }
    if (ext == ".h264")
      r.codec = 4;
    else if (ext == ".h265")
      r.codec = 5;
    else if (ext == ".avi")
      r.avi = true;
    else
      continue;
    int64_t startSeconds = 0;
    if (!parseStart(name, &r.start, &startSeconds)) continue;
    r.path = dir + "/" + name;
    struct stat st;
    if (stat(r.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > kMaxFileBytes)
      continue;
    r.size = uint32_t(st.st_size);
    int64_t seconds = 0;
    if (r.avi) {
      int w = 0, h = 0, duration = 0, fps = 0, audioType = 0, videoType = 0;
      if (AVI_Get_Stream_Info(r.path.c_str(), &w, &h, &duration, &fps, &audioType, &videoType) != AVI_OK)
        continue;
      r.codec = videoType == 5 ? 5 : 4;
      r.width = w;
      r.height = h;
      seconds = std::max(0, duration);
    } else {
      std::vector<uint8_t> data;
      if (!readWhole(r.path, &data)) continue;
      std::vector<ZoSimFrame> frames;
      splitPictures(data, r.codec, &frames);
      // Whole seconds only: 1010 pictures give 40, and fewer than 25 give 0, so the end equals the
      // start.
      seconds = int64_t(frames.size()) / kFrameRate;
      // Tries key pictures until one yields a size; if none does, both dimensions stay 0.
      for (const ZoSimFrame& f : frames)
        if (f.key && ZoSimPictureSize(f.data.data(), f.data.size(), r.codec, &r.width, &r.height)) break;
    }
    r.end = zoTimeDayFromSeconds(startSeconds + seconds);
    recordings_.push_back(std::move(r));
  }
  std::stable_sort(recordings_.begin(), recordings_.end(),
                   [](const ZoSimRecording& a, const ZoSimRecording& b) {
                     return ZoSimCompareTime(a.start, b.start) < 0;
                   });
  return true;
}

// Both bounds are inclusive and the results are copies. A `from` later than `to` gives an empty
// list.
std::vector<ZoSimRecording> ZoSimSdCard::between(const ZoTimeDay& from, const ZoTimeDay& to) const {
  std::vector<ZoSimRecording> out;
  for (const ZoSimRecording& r : recordings_)
    if (ZoSimCompareTime(r.start, from) >= 0 && ZoSimCompareTime(r.start, to) <= 0) out.push_back(r);
  return out;
}

const ZoSimRecording* ZoSimSdCard::find(const ZoTimeDay& start) const {
  for (const ZoSimRecording& r : recordings_)
    if (ZoSimCompareTime(r.start, start) == 0) return &r;
  return nullptr;
}

bool ZoSimReadFrames(const ZoSimRecording& recording, std::vector<ZoSimFrame>* out) {
  out->clear();
  if (!recording.avi) {
    std::vector<uint8_t> data;
    if (!readWhole(recording.path, &data)) return false;
    splitPictures(data, recording.codec, out);
    return true;
  }
  AviReader* reader = nullptr;
  if (AVI_CreateReader_Ext(&reader, recording.path.c_str(), 1) != AVI_OK) return false;
  // Video frames are timed by the header's frame rate (the reader's own clock follows the players'
  // slower pacing); sound chunks by the reader's 20 ms per chunk.
  AviStreamRecord rec;
  AVI_GetStreamRecord(reader, &rec);
  const int fps = rec.frameRate > 0 ? rec.frameRate : ZoSimSdCard::kFrameRate;
  uint32_t pictures = 0;
  for (;;) {
    AviFrame f;
    int rc = AVI_ReadFrame(reader, &f, 1);
    // A skipped entry yields no frame and does not advance the picture count, so later video times
    // are unaffected.
    if (rc == AVI_SKIPPED) continue;
    if (rc != AVI_OK) break;
    ZoSimFrame frame;
    frame.data.assign(f.data, f.data + f.size);
    frame.audio = f.kind == 2;
    // Sound time is divided by 10000 to get milliseconds. Video time is computed from the picture
    // index rather than by adding rounded intervals, so rounding does not build up: at 15 frames a
    // second the third picture is at 2 * 1000 / 15 = 133 ms.
    frame.timeMs = frame.audio ? uint32_t(std::max<int64_t>(0, f.time / 10000))
                               : uint32_t(uint64_t(pictures++) * 1000 / uint64_t(fps));
    frame.key = !frame.audio && ZoIsKeyAccessUnit(f.data, f.size, recording.codec);
    out->push_back(std::move(frame));
  }
  AVI_DestroyReader(reader, 1);
  return true;
}

int64_t ZoSimParseLocalTime(const std::string& text, bool withTime) {
  const size_t digits = withTime ? 14 : 8;
  if (text.size() < digits) return -1;
  // Checking each character first keeps signs and spaces away from atoi, which would accept them.
  for (size_t i = 0; i < digits; ++i)
    if (text[i] < '0' || text[i] > '9') return -1;
  auto num = [&](size_t at, size_t n) { return std::atoi(text.substr(at, n).c_str()); };
  struct tm t {};
  t.tm_year = num(0, 4) - 1900;
  t.tm_mon = num(4, 2) - 1;
  t.tm_mday = num(6, 2);
  if (withTime) {
    t.tm_hour = num(8, 2);
    t.tm_min = num(10, 2);
    t.tm_sec = num(12, 2);
  }
  // Lets mktime work out from the time zone whether daylight saving applies on that date.
  t.tm_isdst = -1;
  // mktime rewrites `t` in place, so the requested values are saved first for the comparison
  // below. For 20240231 it would turn month index 1, day 31 into month index 2, day 2, and the
  // mismatch gives -1.
  const int mon = t.tm_mon, mday = t.tm_mday, hour = t.tm_hour, min = t.tm_min, sec = t.tm_sec;
  time_t s = std::mktime(&t);
  if (s == time_t(-1)) return -1;
  // A text such as 20240231... or hour 25 is normalised by mktime: refuse it instead.
  if (t.tm_mon != mon || t.tm_mday != mday || t.tm_hour != hour || t.tm_min != min || t.tm_sec != sec)
    return -1;
  return int64_t(s);
}
