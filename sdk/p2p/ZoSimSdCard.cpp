/*
 * Presents a directory of recording files as a simulated SD card. Loading keeps the files whose
 * name gives a valid start time and whose length can be worked out, and sorts them by start.
 * Searches then run on that list in memory, while the frames of a recording are read from its file
 * again each time they are asked for. Raw H.264 and H.265 streams are cut into pictures here; AVI
 * files go through the AVI reader.
 */
#include "sdk/p2p/ZoSimSdCard.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>

#include "sdk/data/ZoAnnexB.h"
#include "sdk/video/zo_rec_avi.h"

namespace {

// Longest recording file taken: sizes travel as u32 in the list replies, and the card reads an
// Annex-B file whole to count its pictures.
constexpr uint64_t kMaxFileBytes = std::numeric_limits<uint32_t>::max();

// Takes the first 14 characters as year, month, day, hour, minute and second in local time:
// "20240315093000.h264" starts on 15 March 2024 at 09:30:00. At least one more character must
// follow the digits.
bool parseStart(const std::string& name, ZoTimeDay* start, int64_t* seconds) {
  if (name.size() < 15) return false;
  for (int i = 0; i < 14; ++i)
    if (name[size_t(i)] < '0' || name[size_t(i)] > '9') return false;
  auto num = [&](int at, int n) { return std::stoi(name.substr(size_t(at), size_t(n))); };
  struct tm t {};
  t.tm_year = num(0, 4) - 1900;
  t.tm_mon = num(4, 2) - 1;
  t.tm_mday = num(6, 2);
  t.tm_hour = num(8, 2);
  t.tm_min = num(10, 2);
  t.tm_sec = num(12, 2);
  t.tm_isdst = -1;
  // Kept aside because mktime rewrites its argument, and the comparison below needs the values as
  // they stood in the name.
  const int mon = t.tm_mon, mday = t.tm_mday, hour = t.tm_hour, min = t.tm_min, sec = t.tm_sec;
  time_t s = std::mktime(&t);
  if (s == time_t(-1)) return false;
  // A name such as 20240231... or hour 25 is normalised by mktime: refuse it instead.
  if (t.tm_mon != mon || t.tm_mday != mday || t.tm_hour != hour || t.tm_min != min || t.tm_sec != sec)
    return false;
  *seconds = int64_t(s);
  *start = zoTimeDayFromSeconds(*seconds);
  return true;
}

bool readWhole(const std::string& path, std::vector<uint8_t>* out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t chunk[65536];
  size_t n;
  out->clear();
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
  // fread returns 0 both at the end and on an error, so the stream is asked which it was. On
  // failure `out` may hold part of the file.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Codec 5 is H.265 and any other value is treated as H.264; the ranges are the NAL types that
// carry picture slices.
bool isVcl(int type, int codec) { return codec == 5 ? (type >= 0 && type <= 31) : (type >= 1 && type <= 5); }

// Non-picture units that open a new access unit when they follow a picture's slices.
bool opensAccessUnit(int type, int codec) {
  if (codec == 5)
    return (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44) || (type >= 48 && type <= 55);
  return type == 6 || type == 7 || type == 8 || type == 9 || (type >= 14 && type <= 18);
}

// The slice is its picture's first: first_mb_in_slice = 0 (ue(v) "1") for H.264,
// first_slice_segment_in_pic_flag for H.265.
bool firstSlice(const uint8_t* nal, size_t size, int codec) {
  // The flag is the top bit after the NAL header, which is two bytes long in H.265 and one in
  // H.264. A unit with nothing after its header is not a first slice.
  size_t at = codec == 5 ? 2 : 1;
  return size > at && (nal[at] & 0x80) != 0;
}

// Parameter sets count as well as key pictures, so the access unit that carries them is marked as
// a key.
bool isKeyUnit(int type, int codec) {
  return codec == 5 ? (type >= 16 && type <= 21) || (type >= 32 && type <= 34) : (type == 5 || type == 7 || type == 8);
}

// Access units of an Annex-B stream, cut where a new picture begins.
void splitPictures(const std::vector<uint8_t>& data, int codec, std::vector<ZoSimFrame>* out) {
  std::vector<ZoNalUnit> nals = ZoSplitNalUnits(data.data(), data.size());
  ZoSimFrame cur;
  // Units ahead of a slice are held for the picture they precede. For SPS, PPS, IDR, P the first
  // three form one frame, and the P slice, being a picture's first, cuts it and starts the second.
  bool hasPicture = false;
  auto flush = [&] {
    if (hasPicture) {
      // Computed from the running count before the push, so the first picture is at 0 and rounding
      // does not add up over a long file.
      cur.timeMs = uint32_t(out->size() * 1000 / ZoSimSdCard::kFrameRate);
      out->push_back(std::move(cur));
    }
    // The moved-from frame has to be renewed before reuse. This also drops trailing units that
    // were never followed by a slice.
    cur = ZoSimFrame{};
    hasPicture = false;
  };
  for (const ZoNalUnit& u : nals) {
    if (u.size == 0) continue;
    const uint8_t* nal = data.data() + u.start;
    int type = ZoNalType(nal, u.size, codec);
    bool vcl = isVcl(type, codec);
    if (hasPicture && ((vcl && firstSlice(nal, u.size, codec)) || (!vcl && opensAccessUnit(type, codec)))) flush();
    static const uint8_t kStart[4] = {0, 0, 0, 1};
    // Each unit is written with a four-byte start code, even if the file used the three-byte one.
    cur.data.insert(cur.data.end(), kStart, kStart + 4);
    cur.data.insert(cur.data.end(), nal, nal + u.size);
    if (isKeyUnit(type, codec)) cur.key = true;
    if (vcl) hasPicture = true;
  }
  flush();
}

}  // namespace

int ZoSimCompareTime(const ZoTimeDay& a, const ZoTimeDay& b) {
  // Packs the fields with the year on top, so comparing two integers compares the times. Each
  // field below the year has 8 bits and must stay within 0 to 255.
  auto key = [](const ZoTimeDay& t) {
    return (int64_t(t.year) << 40) | (int64_t(t.month) << 32) | (int64_t(t.day) << 24) | (int64_t(t.hour) << 16) |
           (int64_t(t.minute) << 8) | int64_t(t.second);
  };
  int64_t ka = key(a), kb = key(b);
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

bool ZoSimSdCard::load(const std::string& dir) {
  // Emptied before the directory is opened, so a failed load leaves an empty card and not the
  // previous list.
  recordings_.clear();
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  // readdir gives no fixed order. Sorting by name here, with the stable sort by start at the end,
  // keeps recordings with equal starts in name order.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    ZoSimRecording r;
    // The extension must follow the 14 digits directly and in lower case; "20240315093000_1.avi"
    // yields "_1.avi" and is skipped.
    std::string ext = name.size() > 14 ? name.substr(14) : "";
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
    if (stat(r.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > kMaxFileBytes) continue;
    r.size = uint32_t(st.st_size);
    int64_t seconds = 0;
    if (r.avi) {
      int w = 0, h = 0, duration = 0, fps = 0, audioType = 0, videoType = 0;
      if (AVI_Get_Stream_Info(r.path.c_str(), &w, &h, &duration, &fps, &audioType, &videoType) != AVI_OK) continue;
      r.codec = videoType == 5 ? 5 : 4;
      // A negative duration counts as 0, so the end cannot fall before the start.
      seconds = std::max(0, duration);
    } else {
      std::vector<uint8_t> data;
      if (!readWhole(r.path, &data)) continue;
      std::vector<ZoSimFrame> frames;
      splitPictures(data, r.codec, &frames);
      // Whole seconds, rounded down: a stream with fewer pictures than kFrameRate ends at its own
      // start time.
      seconds = int64_t(frames.size()) / kFrameRate;
    }
    r.end = zoTimeDayFromSeconds(startSeconds + seconds);
    recordings_.push_back(std::move(r));
  }
  std::stable_sort(recordings_.begin(), recordings_.end(),
                   [](const ZoSimRecording& a, const ZoSimRecording& b) { return ZoSimCompareTime(a.start, b.start) < 0; });
  return true;
}

// Selects by start time alone, with both limits included. A recording that began before `from` is
// left out even if it runs past it.
std::vector<ZoSimRecording> ZoSimSdCard::between(const ZoTimeDay& from, const ZoTimeDay& to) const {
  std::vector<ZoSimRecording> out;
  for (const ZoSimRecording& r : recordings_)
    if (ZoSimCompareTime(r.start, from) >= 0 && ZoSimCompareTime(r.start, to) <= 0) out.push_back(r);
  return out;
}

// The pointer leads into the card's own list and is valid until the next load. Of several
// recordings with the same start, the first in list order is returned.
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
  for (;;) {
    AviFrame f;
    int rc = AVI_ReadFrame(reader, &f, 1);
    if (rc == AVI_SKIPPED) continue;
    // Any other code ends the loop, and the frames gathered so far are still returned as a
    // success.
    if (rc != AVI_OK) break;
    ZoSimFrame frame;
    frame.data.assign(f.data, f.data + f.size);
    // Scales the reader's time down to milliseconds: 400000 becomes 40, and a negative time
    // becomes 0.
    frame.timeMs = uint32_t(std::max<int64_t>(0, f.time / 10000));
    frame.audio = f.kind == 2;
    frame.key = !frame.audio && ZoIsKeyAccessUnit(f.data, f.size, recording.codec);
    out->push_back(std::move(frame));
  }
  AVI_DestroyReader(reader, 1);
  return true;
}
