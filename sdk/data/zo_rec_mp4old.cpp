// MP4 writer: samples go into mdat as they come, one per chunk; the sample tables are kept in
// memory and the moov box is built at the end. Every NAL unit of a video sample carries its own
// 4-byte length, so every player sees every slice.
#include "sdk/data/zo_rec_mp4old.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "sdk/audio/zo_pcmtoaac.h"
#include "sdk/data/ZoAnnexB.h"
#include "sdk/data/zo_media_log.h"
#include "sdk/data/zo_mp4_boxes.h"
#include "sdk/data/zo_mp4_journal.h"

using zo::mp4::BoxWriter;
using zo::mp4::kAacRates;

namespace {

constexpr uint32_t kSecondsFrom1904To1970 = 2082844800u;
constexpr size_t kPathMax = 260;
constexpr size_t kVideoTableStep = 22500;   // 15 minutes at 25 frames/s
constexpr size_t kAudioTableStep = 14400;   // 30.7 minutes of 128-ms AAC frames
constexpr uint32_t kMaxFrameGapMs = 10000;  // a larger (or zero, or backward) step is a clock jump
// 32-bit offsets: the file must end (moov included) before 4 GiB.
constexpr uint64_t kDefaultMaxFileSize = 0xFFFFFFFFull - (1u << 20);
// Parameter sets and SEI larger than this are not what a camera sends; refuse the key frame.
constexpr size_t kMaxParameterSet = 64 * 1024;
// ftyp (28 bytes) and free (12) come first, then the mdat header.
constexpr uint64_t kMdatPosition = 40;
constexpr uint32_t kMagicVideo = 0x46565848;
constexpr uint32_t kMagicAudio = 0x46415848;

int rateIndex(uint32_t rate) {
  for (int i = 1; i < 13; ++i)
    if (kAacRates[i] == static_cast<int>(rate)) return i;
  return 0;
}

int nalType(const uint8_t* nal, int codec) { return codec == 5 ? (nal[0] >> 1) & 0x3F : nal[0] & 0x1F; }

bool isIdr(int type, int codec) { return ZoIsKeyNalType(type, codec); }

}  // namespace

struct Mp4Writer {
  std::mutex lock;  // guards everything below
  FILE* file = nullptr;
  char path[kPathMax] = {0};
  uint64_t writePosition = 0;
  uint64_t mdatPosition = 0;
  uint64_t maxFileSize = kDefaultMaxFileSize;
  Mp4AudioStream audioStream;
  Mp4VideoStream videoStream;
  uint8_t trackFlags = 0;  // bit 0 video track, bit 4 sound track
  bool parameterSetsTaken = false;
  int videoCodec = 0;
  std::vector<uint8_t> vps, sps, pps;
  std::vector<std::vector<uint8_t>> seis;  // prefix SEI units of the first key frame
  uint32_t videoCreationTime = 0;
  uint32_t audioCreationTime = 0;
  uint32_t lastVideoTimestamp = 0;
  uint64_t videoDuration = 0;
  uint64_t audioDuration = 0;
  bool audioInfoTaken = false;
  uint32_t sampleRate = 0;
  uint32_t keyFrameCount = 0;
  std::vector<uint32_t> videoSampleSizes, syncSamples, videoChunkOffsets, videoSampleDurations;
  std::vector<uint32_t> audioSampleSizes, audioChunkOffsets, audioSampleDurations;
  std::vector<ZoNalUnit> nals;  // reused for every frame
  PcmToAacContext aac;
  bool aacOpen = false;
  uint32_t chipVersion = 0;
  std::string journalPath;  // empty: no journal
  FILE* journal = nullptr;  // open while samples go to it; closed for good after a failed write
  bool journalParams = false, journalSound = false;  // their records are in the journal
};

namespace {

uint32_t creationTimeNow() { return static_cast<uint32_t>(std::time(nullptr)) + kSecondsFrom1904To1970; }

// Bytes the moov box will need, with room to spare.
uint64_t moovEstimate(const Mp4Writer* w) {
  uint64_t sei = 0;
  for (const auto& u : w->seis) sei += u.size() + 2;
  return 4096 + sei + uint64_t(w->videoSampleSizes.size()) * 36 + uint64_t(w->audioSampleSizes.size()) * 28 +
         w->vps.size() + w->sps.size() + w->pps.size();
}

// Puts the file back to `writePosition` after a failed or short write, so that nothing after the
// last good sample remains and later offsets stay right.
void rollBack(Mp4Writer* w) {
  clearerr(w->file);
  if (fseeko(w->file, static_cast<off_t>(w->writePosition), SEEK_SET) == 0) {
    fflush(w->file);
    if (ftruncate(fileno(w->file), static_cast<off_t>(w->writePosition)) != 0)
      ZM_LOGE("mp4: truncate failed");
  }
}

bool writeAll(FILE* f, const void* p, size_t n) { return n == 0 || fwrite(p, 1, n, f) == n; }

// Appends a record to the journal. A journal that cannot be written is closed where it stands:
// the recording goes on, and a recovery after a crash keeps the samples its whole records name.
void journalAppend(Mp4Writer* w, const std::vector<uint8_t>& record) {
  if (!w->journal) return;
  if (writeAll(w->journal, record.data(), record.size()) && fflush(w->journal) == 0) return;
  ZM_LOGE1("mp4: journal write failed, no further records", errno);
  std::fclose(w->journal);
  w->journal = nullptr;
}

void journalVideo(Mp4Writer* w, bool key, uint64_t offset, uint64_t size, uint32_t duration) {
  if (!w->journal) return;
  if (!w->journalParams) {
    zo::mp4::JournalParams p;
    p.codec = static_cast<uint32_t>(w->videoCodec);
    p.width = w->videoStream.width;
    p.height = w->videoStream.height;
    p.creationTime = w->videoCreationTime;
    p.vps = w->vps;
    p.sps = w->sps;
    p.pps = w->pps;
    p.seis = w->seis;
    journalAppend(w, zo::mp4::journalRecord(p));
    w->journalParams = true;
  }
  journalAppend(w, zo::mp4::journalRecord(zo::mp4::JournalSample{true, key, static_cast<uint32_t>(offset),
                                                                 static_cast<uint32_t>(size), duration}));
}

void journalAudio(Mp4Writer* w, uint64_t offset, uint64_t size, uint32_t duration) {
  if (!w->journal) return;
  if (!w->journalSound) {
    journalAppend(w, zo::mp4::journalRecord(zo::mp4::JournalSound{w->sampleRate, w->audioCreationTime}));
    w->journalSound = true;
  }
  journalAppend(w, zo::mp4::journalRecord(zo::mp4::JournalSample{false, false, static_cast<uint32_t>(offset),
                                                                 static_cast<uint32_t>(size), duration}));
}

// The file is ended (or given up): its journal has no further use.
void removeJournal(Mp4Writer* w) {
  if (w->journal) std::fclose(w->journal);
  w->journal = nullptr;
  if (!w->journalPath.empty()) ::unlink(w->journalPath.c_str());
}

// The file could not be ended: its journal stays, to finish it once there is room.
void keepJournal(Mp4Writer* w) {
  if (w->journal) std::fclose(w->journal);
  w->journal = nullptr;
}

void put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Writes NAL units [first, nals.size()) of `data` each behind its 4-byte length. Returns the bytes
// written, or -1 after rolling back.
int64_t writeNals(Mp4Writer* w, const uint8_t* data, size_t first) {
  int64_t total = 0;
  for (size_t i = first; i < w->nals.size(); ++i) {
    const ZoNalUnit& u = w->nals[i];
    uint8_t len[4];
    put32(len, static_cast<uint32_t>(u.size));
    if (!writeAll(w->file, len, 4) || !writeAll(w->file, data + u.start, u.size)) {
      rollBack(w);
      return -1;
    }
    total += 4 + static_cast<int64_t>(u.size);
  }
  if (fflush(w->file) != 0) {
    rollBack(w);
    return -1;
  }
  return total;
}

// Examines a key frame: on the first one takes the codec and the parameter sets. Returns the index
// of the first NAL unit of the sample (the IDR picture), or -1 when the frame is refused.
int examineKeyFrame(Mp4Writer* w, const uint8_t* data) {
  const auto& nals = w->nals;
  size_t i = 0;
  int codec = w->videoCodec;
  if (!w->parameterSetsTaken) {
    w->trackFlags |= 0x01;
    w->videoCreationTime = creationTimeNow();
    // The first unit that is not an access-unit delimiter (H.264 0x09, H.265 0x46) tells the codec.
    while (i < nals.size() &&
           (nals[i].size < 1 || data[nals[i].start] == 0x09 || data[nals[i].start] == 0x46))
      ++i;
    if (i >= nals.size()) return -1;
    const uint8_t h0 = data[nals[i].start];
    if ((h0 & 0xFE) == 0x40)
      codec = 5;
    else if ((h0 & 0x1F) == 7)
      codec = 4;
    else {
      ZM_LOGE1(": ZO_Get_Sps_Length wrong", h0);
      return -1;
    }
  }
  std::vector<uint8_t> vps, sps, pps;
  std::vector<std::vector<uint8_t>> seis;
  for (i = 0; i < nals.size(); ++i) {
    const ZoNalUnit& u = nals[i];
    if (u.size < 1) continue;
    const uint8_t* p = data + u.start;
    const int t = nalType(p, codec);
    if (isIdr(t, codec)) break;
    if (u.size > kMaxParameterSet) {
      ZM_LOGE1("mp4: parameter set or SEI too long", static_cast<int>(u.size));
      return -1;
    }
    if (w->parameterSetsTaken) continue;
    if (codec == 5) {
      if (t == 32 && vps.empty()) vps.assign(p, p + u.size);
      if (t == 33 && sps.empty()) sps.assign(p, p + u.size);
      if (t == 34 && pps.empty()) pps.assign(p, p + u.size);
      if (t == 39) seis.emplace_back(p, p + u.size);
    } else {
      if (t == 7 && sps.empty()) sps.assign(p, p + u.size);
      if (t == 8 && pps.empty()) pps.assign(p, p + u.size);
      if (t == 6) seis.emplace_back(p, p + u.size);
    }
  }
  if (i >= nals.size()) {
    ZM_LOGE("mp4: key frame without an IDR picture");
    return -1;
  }
  if (!w->parameterSetsTaken) {
    if (sps.empty() || pps.empty() || (codec == 5 && vps.empty()) || sps.size() < 4) {
      ZM_LOGE(": get pps len wrong");
      return -1;
    }
    w->videoCodec = codec;
    w->vps = std::move(vps);
    w->sps = std::move(sps);
    w->pps = std::move(pps);
    w->seis = std::move(seis);
    w->parameterSetsTaken = true;
    ZM_LOGI4(" ZO__Length", w->vps.size(), w->sps.size(), w->pps.size(), w->seis.size());
  }
  return static_cast<int>(i);
}

int writeVideo(Mp4Writer* w, uint8_t* data, int length, int type, uint32_t ts) {
  w->nals = ZoSplitNalUnits(data, static_cast<size_t>(length));
  if (w->nals.empty()) {
    ZM_LOGE("mp4: video frame without a start code");
    return 0;
  }
  size_t first = 0;
  if (type == MP4_FRAME_KEY) {
    const int idr = examineKeyFrame(w, data);
    if (idr < 0) return 0;
    first = static_cast<size_t>(idr);
  }
  uint64_t sampleSize = 0;
  for (size_t i = first; i < w->nals.size(); ++i) sampleSize += 4 + w->nals[i].size;
  if (w->writePosition + sampleSize + moovEstimate(w) > w->maxFileSize) {
    ZM_LOGE("mp4: file full");
    return MP4_ERR_FULL;
  }
  const uint64_t offset = w->writePosition;
  const int64_t written = writeNals(w, data, first);
  if (written < 0) {
    ZM_LOGE1("mp4: video write failed", errno);
    return MP4_ERR_WRITE;
  }
  uint32_t duration;
  const uint32_t frameMs = 1000u / (w->videoStream.frameRate ? w->videoStream.frameRate : 25);
  if (w->videoSampleSizes.empty()) {
    duration = frameMs;
  } else {
    duration = ts - w->lastVideoTimestamp;
    if (duration == 0 || duration > kMaxFrameGapMs) duration = frameMs;
  }
  w->lastVideoTimestamp = ts;
  w->videoDuration += duration;
  if (type == MP4_FRAME_KEY) {
    w->syncSamples.push_back(static_cast<uint32_t>(w->videoSampleSizes.size() + 1));
    ++w->keyFrameCount;
  }
  w->videoSampleSizes.push_back(static_cast<uint32_t>(written));
  w->videoSampleDurations.push_back(duration);
  w->videoChunkOffsets.push_back(static_cast<uint32_t>(offset));
  w->writePosition += static_cast<uint64_t>(written);
  journalVideo(w, type == MP4_FRAME_KEY, offset, static_cast<uint64_t>(written), duration);
  return 1;
}

int writeAudio(Mp4Writer* w, const uint8_t* data, int length, uint32_t ts) {
  (void)ts;
  if (!w->aacOpen || PCMToAcc(&w->aac, data, length) != 0) return 1;
  if (w->aac.outputLength <= 7) return 0;  // the encoder is still filling its delay
  const uint8_t* adts = w->aac.output;
  if (!w->audioInfoTaken) {
    const int idx = (adts[2] >> 2) & 0x0F;
    if (idx > 12) return 0;
    w->audioInfoTaken = true;
    w->audioCreationTime = w->videoCreationTime ? w->videoCreationTime : creationTimeNow();
    w->trackFlags |= 0x10;
    w->sampleRate = static_cast<uint32_t>(kAacRates[idx]);
  }
  const size_t raw = static_cast<size_t>(w->aac.outputLength - 7);
  if (w->writePosition + raw + moovEstimate(w) > w->maxFileSize) return MP4_ERR_FULL;
  if (!writeAll(w->file, adts + 7, raw) || fflush(w->file) != 0) {
    rollBack(w);
    ZM_LOGE1("mp4: audio write failed", errno);
    return MP4_ERR_WRITE;
  }
  const uint32_t duration = 1024000u / (w->sampleRate ? w->sampleRate : 8000);
  w->audioSampleSizes.push_back(static_cast<uint32_t>(raw));
  w->audioSampleDurations.push_back(duration);
  w->audioChunkOffsets.push_back(static_cast<uint32_t>(w->writePosition));
  w->audioDuration += duration;
  journalAudio(w, w->writePosition, raw, duration);
  w->writePosition += raw;
  return 1;
}

void writeMatrix(BoxWriter& b) {
  const uint32_t m[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
  for (uint32_t v : m) b.u32(v);
}

void writeTkhd(BoxWriter& b, const Mp4Writer* w, bool video, uint32_t duration) {
  size_t at = b.beginFull("tkhd", 0, video ? 0x000007 : 0x00000F);
  b.u32(w->videoCreationTime);
  b.u32(w->videoCreationTime);
  b.u32(video ? 1 : 2);
  b.u32(0);
  b.u32(duration);
  b.zeros(8);
  b.u16(0);
  b.u16(0);
  b.u16(video ? 0 : 0x0100);
  b.u16(0);
  writeMatrix(b);
  b.u32(video ? (w->videoStream.width & 0xFFFF) << 16 : 0);
  b.u32(video ? (w->videoStream.height & 0xFFFF) << 16 : 0);
  b.end(at);
}

void writeMdhdHdlr(BoxWriter& b, uint32_t creation, uint32_t duration, const char* handler) {
  size_t at = b.beginFull("mdhd", 0, 0);
  b.u32(creation);
  b.u32(creation);
  b.u32(1000);
  b.u32(duration);
  b.u16(0x15C7);
  b.u16(0);
  b.end(at);
  at = b.beginFull("hdlr", 0, 0);
  b.u32(0);
  b.fourcc(handler);
  b.zeros(12);
  b.u8(0);
  b.end(at);
}

void writeDinf(BoxWriter& b) {
  size_t dinf = b.begin("dinf");
  size_t dref = b.beginFull("dref", 0, 0);
  b.u32(1);
  size_t url = b.beginFull("url ", 0, 1);
  b.end(url);
  b.end(dref);
  b.end(dinf);
}

void writeSizesAndOffsets(BoxWriter& b, const std::vector<uint32_t>& v) {
  b.u32(static_cast<uint32_t>(v.size()));
  for (uint32_t x : v) b.u32(x);
}

void writeStsz(BoxWriter& b, const std::vector<uint32_t>& sizes) {
  size_t at = b.beginFull("stsz", 0, 0);
  b.u32(0);
  writeSizesAndOffsets(b, sizes);
  b.end(at);
}

void writeStscStco(BoxWriter& b, const std::vector<uint32_t>& offsets) {
  size_t at = b.beginFull("stsc", 0, 0);
  b.u32(static_cast<uint32_t>(offsets.size()));
  for (size_t i = 0; i < offsets.size(); ++i) {
    b.u32(static_cast<uint32_t>(i + 1));
    b.u32(1);
    b.u32(1);
  }
  b.end(at);
  at = b.beginFull("stco", 0, 0);
  writeSizesAndOffsets(b, offsets);
  b.end(at);
}

void writeVisualEntry(BoxWriter& b, const Mp4Writer* w) {
  const bool hevc = w->videoCodec == 5;
  size_t at = b.begin(hevc ? "hvc1" : "avc1");
  b.zeros(6);
  b.u16(1);
  b.zeros(16);
  b.u16(w->videoStream.width & 0xFFFF);
  b.u16(w->videoStream.height & 0xFFFF);
  b.u32(0x00480000);
  b.u32(0x00480000);
  b.u32(0);
  b.u16(1);
  b.zeros(32);
  b.u16(0x0018);
  b.u16(0xFFFF);
  if (!hevc) {
    size_t c = b.begin("avcC");
    b.u8(1);
    b.u8(w->sps[1]);
    b.u8(w->sps[2]);
    b.u8(w->sps[3]);
    b.u8(0xFF);
    b.u8(0xE1);
    b.u16(static_cast<uint32_t>(w->sps.size()));
    b.bytes(w->sps);
    b.u8(1);
    b.u16(static_cast<uint32_t>(w->pps.size()));
    b.bytes(w->pps);
    b.end(c);
  } else {
    zo::mp4::HevcConfig cfg;
    if (!zo::mp4::parseHevcConfig(w->vps, w->sps, &cfg)) ZM_LOGE("mp4_hvc1: param error!");
    size_t c = b.begin("hvcC");
    b.u8(1);
    b.u8(cfg.profileSpaceTierIdc);
    b.bytes(cfg.compatibility, 4);
    b.bytes(cfg.constraints, 6);
    b.u8(cfg.levelIdc);
    b.u16(0xF000);
    b.u8(0xFC);
    b.u8(0xFC | cfg.chromaFormatIdc);
    b.u8(0xF8 | cfg.lumaBitDepthMinus8);
    b.u8(0xF8 | cfg.chromaBitDepthMinus8);
    b.u16(0);
    b.u8(static_cast<uint32_t>((cfg.numTemporalLayers & 7) << 3) | (cfg.temporalIdNested << 2) | 3);
    b.u8(w->seis.empty() ? 3 : 4);
    for (const auto* unit : {&w->vps, &w->sps, &w->pps}) {
      b.u8(((*unit)[0] >> 1) & 0x3F);
      b.u16(1);
      b.u16(static_cast<uint32_t>(unit->size()));
      b.bytes(*unit);
    }
    if (!w->seis.empty()) {
      b.u8(39);
      b.u16(static_cast<uint32_t>(w->seis.size()));
      for (const auto& sei : w->seis) {
        b.u16(static_cast<uint32_t>(sei.size()));
        b.bytes(sei);
      }
    }
    b.end(c);
  }
  b.end(at);
}

void writeAudioEntry(BoxWriter& b, const Mp4Writer* w) {
  size_t at = b.begin("mp4a");
  b.zeros(6);
  b.u16(1);
  b.zeros(8);
  b.u16(1);
  b.u16(16);
  b.u32(0);
  b.u32((w->sampleRate & 0xFFFF) << 16);
  size_t e = b.beginFull("esds", 0, 0);
  const uint8_t head[] = {0x03, 0x19, 0x00, 0x00, 0x00, 0x04, 0x11, 0x40, 0x15, 0x00, 0x01,
                          0xD5, 0x00, 0x01, 0xF4, 0xF8, 0x00, 0x01, 0x73, 0xF8, 0x05, 0x02};
  b.bytes(head, sizeof head);
  const uint32_t asc = (2u << 11) | (static_cast<uint32_t>(rateIndex(w->sampleRate)) << 7) | (1u << 3);
  b.u16(asc);
  b.u8(0x06);
  b.u8(0x01);
  b.u8(0x02);
  b.end(e);
  b.end(at);
}

// One track: the video track lists every sample's duration and its sync samples, the sound
// track one duration for all samples.
void writeTrak(BoxWriter& b, const Mp4Writer* w, bool video, uint32_t duration) {
  size_t trak = b.begin("trak");
  writeTkhd(b, w, video, duration);
  size_t mdia = b.begin("mdia");
  writeMdhdHdlr(b, video ? w->videoCreationTime : w->audioCreationTime, duration, video ? "vide" : "soun");
  size_t minf = b.begin("minf");
  size_t at;
  if (video) {
    at = b.beginFull("vmhd", 0, 1);
    b.zeros(8);
  } else {
    at = b.beginFull("smhd", 0, 0);
    b.u32(0);
  }
  b.end(at);
  writeDinf(b);
  size_t stbl = b.begin("stbl");
  writeStsz(b, video ? w->videoSampleSizes : w->audioSampleSizes);
  at = b.beginFull("stsd", 0, 0);
  b.u32(1);
  if (video)
    writeVisualEntry(b, w);
  else
    writeAudioEntry(b, w);
  b.end(at);
  at = b.beginFull("stts", 0, 0);
  if (video) {
    b.u32(static_cast<uint32_t>(w->videoSampleDurations.size()));
    for (uint32_t d : w->videoSampleDurations) {
      b.u32(1);
      b.u32(d);
    }
  } else {
    b.u32(1);
    b.u32(static_cast<uint32_t>(w->audioSampleDurations.size()));
    b.u32(w->audioSampleDurations.empty() ? 0 : w->audioSampleDurations[0]);
  }
  b.end(at);
  if (video) {
    at = b.beginFull("stss", 0, 0);
    writeSizesAndOffsets(b, w->syncSamples);
    b.end(at);
  }
  writeStscStco(b, video ? w->videoChunkOffsets : w->audioChunkOffsets);
  b.end(stbl);
  b.end(minf);
  b.end(mdia);
  b.end(trak);
}

std::vector<uint8_t> buildMoov(const Mp4Writer* w) {
  BoxWriter b;
  // A track without samples is left out: players refuse an empty track.
  const bool video = (w->trackFlags & 0x01) && w->parameterSetsTaken && !w->videoSampleSizes.empty();
  const bool audio = (w->trackFlags & 0x10) && !w->audioSampleSizes.empty();
  const uint32_t vdur = static_cast<uint32_t>(w->videoDuration);
  const uint32_t adur = static_cast<uint32_t>(w->audioDuration);
  size_t moov = b.begin("moov");
  size_t at = b.beginFull("mvhd", 0, 0);
  b.u32(w->videoCreationTime);
  b.u32(w->videoCreationTime);
  b.u32(1000);
  b.u32(video && vdur > adur ? vdur : (audio ? std::max(adur, video ? vdur : 0u) : vdur));
  b.u32(0x00010000);
  b.u16(0x0100);
  b.zeros(10);
  writeMatrix(b);
  b.zeros(24);
  b.u32(audio ? 3 : 2);  // next track ID: one above the highest in use
  b.end(at);
  at = b.beginFull("iods", 0, 0);
  const uint8_t iods[] = {0x10, 0x80, 0x80, 0x80, 0x07, 0x00, 0x4F, 0xFF, 0xFF, 0x0F, 0x7F, 0xFF};
  b.bytes(iods, sizeof iods);
  b.end(at);
  if (video) writeTrak(b, w, true, vdur);
  if (audio) writeTrak(b, w, false, adur);
  if (video || audio) b.end(moov);  // with no track the size stays 0: the box runs to the end
  return std::move(b.buf);
}

// Puts a file whose end failed back as it was before the end: the moov bytes written or still
// buffered go and the mdat box has its first size again, so the journal can finish it later. Done
// on the descriptor: stdio would try again to write what it holds, and overwriting 4 bytes in place
// needs no room.
void unfinish(Mp4Writer* w) {
  __fpurge(w->file);
  uint8_t first[4];
  put32(first, 8);
  const int fd = fileno(w->file);
  if (ftruncate(fd, static_cast<off_t>(w->writePosition)) != 0 ||
      pwrite(fd, first, 4, static_cast<off_t>(w->mdatPosition)) != 4)
    ZM_LOGE1("mp4: a file whose end failed could not be put back", errno);
}

// Completes the mdat size, appends the moov box at the write position and closes the file. A file
// that cannot be completed is left unfinished as it was (see unfinish).
int finishFile(Mp4Writer* w) {
  int rc = MP4_OK;
  uint8_t size[4];
  put32(size, static_cast<uint32_t>(w->writePosition - w->mdatPosition));
  std::vector<uint8_t> moov;
  try {
    moov = buildMoov(w);
  } catch (const std::bad_alloc&) {
    rc = MP4_ERR_NOMEM;
  }
  if (rc == MP4_OK) {
    if (fseeko(w->file, static_cast<off_t>(w->mdatPosition), SEEK_SET) != 0 || !writeAll(w->file, size, 4) ||
        fseeko(w->file, static_cast<off_t>(w->writePosition), SEEK_SET) != 0) {
      ZM_LOGE("mp4_moov: fseek error(1)!");
      rc = MP4_ERR_SEEK;
    } else if (!writeAll(w->file, moov.data(), moov.size()) || fflush(w->file) != 0) {
      ZM_LOGE("mp4_moov: write failed!");
      rc = MP4_ERR_WRITE;
    }
  }
  if (rc != MP4_OK) unfinish(w);
  if (std::fclose(w->file) != 0 && rc == MP4_OK) rc = MP4_ERR_WRITE;
  w->file = nullptr;
  return rc;
}

}  // namespace

int MP4_CreateWriter(Mp4Writer** handle, const char* path, int chipVersion) {
  if (!handle || !path) return MP4_ERR_PARAM;
  auto* w = new (std::nothrow) Mp4Writer;
  if (!w) return MP4_ERR_NOMEM;
  std::snprintf(w->path, sizeof w->path, "%s", path);
  w->audioStream = Mp4AudioStream{};
  w->videoStream = Mp4VideoStream{};
  w->chipVersion = static_cast<uint32_t>(chipVersion);
  try {
    w->videoSampleSizes.reserve(kVideoTableStep);
    w->syncSamples.reserve(kVideoTableStep);
    w->videoChunkOffsets.reserve(kVideoTableStep);
    w->videoSampleDurations.reserve(kVideoTableStep);
    w->audioSampleSizes.reserve(kAudioTableStep);
    w->audioChunkOffsets.reserve(kAudioTableStep);
    w->audioSampleDurations.reserve(kAudioTableStep);
  } catch (const std::bad_alloc&) {
    ZM_LOGE("mp4_create: malloc failed!");
    delete w;
    return MP4_ERR_NOMEM;
  }
  if (PCMToAAC_Init(&w->aac) != 0) {
    ZM_LOGE("mp4_create: malloc failed!");
    delete w;
    return MP4_ERR_NOMEM;
  }
  w->aacOpen = true;
  *handle = w;
  return MP4_OK;
}

int MP4_SetAudioStream(Mp4Writer* w, Mp4AudioStream stream) {
  if (!w) return MP4_ERR_PARAM;
  std::lock_guard<std::mutex> g(w->lock);
  w->audioStream = stream;
  return MP4_OK;
}

int MP4_SetVideoStream(Mp4Writer* w, Mp4VideoStream stream) {
  if (!w) return MP4_ERR_PARAM;
  std::lock_guard<std::mutex> g(w->lock);
  w->videoStream = stream;
  if (w->videoStream.frameRate == 0) w->videoStream.frameRate = 25;
  return MP4_OK;
}

int MP4_SetMaxFileSize(Mp4Writer* w, uint64_t bytes) {
  if (!w) return MP4_ERR_PARAM;
  std::lock_guard<std::mutex> g(w->lock);
  w->maxFileSize = std::min<uint64_t>(bytes, kDefaultMaxFileSize);
  return MP4_OK;
}

int MP4_BeginWriting(Mp4Writer* w) {
  if (!w) return MP4_ERR_PARAM;
  std::lock_guard<std::mutex> g(w->lock);
  if (w->file || w->path[0] == 0) return w->file ? MP4_ERR_PARAM : MP4_ERR_OPEN;
  w->file = std::fopen(w->path, "wb+");
  if (!w->file) {
    ZM_LOGESTR("mp4: cannot create", w->path);
    return MP4_ERR_OPEN;
  }
  BoxWriter b;
  size_t at = b.begin("ftyp");
  b.fourcc("isom");
  b.u32(0x00000200);
  b.fourcc("isom");
  b.fourcc("iso2");
  b.fourcc("mp41");
  b.end(at);
  at = b.begin("free");
  b.fourcc("free");
  b.end(at);
  b.u32(8);  // mdat header, completed at the end
  b.fourcc("mdat");
  if (!writeAll(w->file, b.buf.data(), b.buf.size()) || fflush(w->file) != 0) {
    ZM_LOGE("mp4: write begin: fseek error!");
    std::fclose(w->file);
    w->file = nullptr;
    return MP4_ERR_WRITE;
  }
  w->mdatPosition = kMdatPosition;
  w->writePosition = kMdatPosition + 8;
  if (!w->journalPath.empty()) {
    w->journal = std::fopen(w->journalPath.c_str(), "wb");
    if (!w->journal) ZM_LOGESTR("mp4: cannot create the journal", w->journalPath.c_str());
    journalAppend(w, zo::mp4::journalHeader());
  }
  return MP4_OK;
}

int MP4_SetJournal(Mp4Writer* w, const char* journalPath) {
  if (!w || !journalPath) return MP4_ERR_PARAM;
  std::lock_guard<std::mutex> g(w->lock);
  if (w->file) return MP4_ERR_PARAM;
  w->journalPath = journalPath;
  return MP4_OK;
}

int MP4_Write_Realloc(Mp4Writer* w, int type) {
  if (!w) return MP4_ERR_PARAM;
  try {
    if (type == MP4_FRAME_KEY || type == MP4_FRAME_VIDEO) {
      const size_t n = w->videoSampleSizes.size();
      if ((n + 1) % kVideoTableStep == 0) {
        ZM_LOGI1("video, length", n + 1);
        for (auto* v :
             {&w->videoSampleSizes, &w->syncSamples, &w->videoChunkOffsets, &w->videoSampleDurations})
          v->reserve(n + kVideoTableStep + 1);
      }
    } else if (type == MP4_FRAME_PCM) {
      const size_t n = w->audioSampleSizes.size();
      if ((n + 1) % kAudioTableStep == 0) {
        ZM_LOGI1("audio, length=", n + 1);
        for (auto* v : {&w->audioSampleSizes, &w->audioChunkOffsets, &w->audioSampleDurations})
          v->reserve(n + kAudioTableStep + 1);
      }
    }
  } catch (const std::bad_alloc&) {
    ZM_LOGE("realloc error");
    return MP4_ERR_NOMEM;
  }
  return MP4_OK;
}

int MP4_WriteFrame(Mp4Writer* w, uint8_t* data, int length, int type, uint32_t timestampMs) {
  if (!w || !data) return MP4_ERR_PARAM;
  std::lock_guard<std::mutex> g(w->lock);
  if (!w->file) return MP4_ERR_PARAM;
  if (length <= 0) return 1;
  if (MP4_Write_Realloc(w, type) != MP4_OK) return MP4_ERR_NOMEM;
  try {
    switch (type) {
      case MP4_FRAME_KEY:
      case MP4_FRAME_VIDEO:
        return writeVideo(w, data, length, type, timestampMs);
      case MP4_FRAME_PCM:
        return writeAudio(w, data, length, timestampMs);
      default:
        return 1;
    }
  } catch (const std::bad_alloc&) {
    return MP4_ERR_NOMEM;
  }
}

int MP4_EndWriting(Mp4Writer* w) {
  if (!w) return MP4_ERR_PARAM;
  std::lock_guard<std::mutex> g(w->lock);
  if (!w->file) return MP4_ERR_PARAM;
  const int rc = finishFile(w);
  if (rc == MP4_OK)
    removeJournal(w);
  else
    keepJournal(w);
  return rc;
}

int MP4_DestroyWriter(Mp4Writer* w) {
  if (!w) return MP4_ERR_PARAM;
  int rc = MP4_OK;
  bool open;
  {
    std::lock_guard<std::mutex> g(w->lock);
    open = w->file != nullptr;
  }
  if (open) rc = MP4_EndWriting(w);
  if (w->aacOpen) PCMToAAC_DeInit(&w->aac);
  delete w;
  return rc;
}

namespace {

// A journal names about 20 bytes a sample: 64 MiB covers the longest file (4 GiB) of small samples.
constexpr size_t kMaxJournalBytes = 64u << 20;

bool readJournalFile(const char* path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  uint8_t buf[64 * 1024];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0 && out->size() < kMaxJournalBytes)
    out->insert(out->end(), buf, buf + std::min(n, kMaxJournalBytes - out->size()));
  const bool ok = !ferror(f);
  std::fclose(f);
  return ok;
}

// The journal's samples that the file holds whole, in order from the mdat box's start, go into the
// writer's tables; the first one that is out of place or past the file's end ends them.
void takeSamples(Mp4Writer* w, const zo::mp4::JournalContents& j, uint64_t fileSize) {
  for (const zo::mp4::JournalSample& s : j.samples) {
    const uint64_t end = uint64_t(s.offset) + s.size;
    if (s.offset != w->writePosition || end > fileSize || s.duration == 0 || s.duration > kMaxFrameGapMs ||
        end + moovEstimate(w) > kDefaultMaxFileSize || (s.video && w->videoSampleSizes.empty() && !s.key))
      break;
    if (s.video) {
      if (s.key) w->syncSamples.push_back(static_cast<uint32_t>(w->videoSampleSizes.size() + 1));
      w->videoSampleSizes.push_back(s.size);
      w->videoSampleDurations.push_back(s.duration);
      w->videoChunkOffsets.push_back(s.offset);
      w->videoDuration += s.duration;
    } else {
      w->audioSampleSizes.push_back(s.size);
      w->audioSampleDurations.push_back(s.duration);
      w->audioChunkOffsets.push_back(s.offset);
      w->audioDuration += s.duration;
    }
    w->writePosition = end;
  }
}

}  // namespace

int MP4_RecoverFile(const char* path, const char* journalPath, uint32_t* durationMs) {
  if (!path || !journalPath) return MP4_ERR_PARAM;
  std::vector<uint8_t> bytes;
  if (!readJournalFile(journalPath, &bytes)) return MP4_ERR_OPEN;
  zo::mp4::JournalContents j;
  try {
    j = zo::mp4::readJournal(bytes.data(), bytes.size());
  } catch (const std::bad_alloc&) {
    return MP4_ERR_NOMEM;
  }
  if (!j.header) return MP4_ERR_FORMAT;
  if (!j.hasParams) return MP4_ERR_END;  // the recorder had not written its first picture yet
  auto w = std::unique_ptr<Mp4Writer>(new (std::nothrow) Mp4Writer);
  if (!w) return MP4_ERR_NOMEM;
  w->file = std::fopen(path, "r+b");
  if (!w->file) return MP4_ERR_OPEN;
  // Only a file this writer began and never ended: its mdat box still has its first size (8).
  uint8_t head[kMdatPosition + 8];
  struct stat st {};
  if (fread(head, 1, sizeof head, w->file) != sizeof head || std::memcmp(head + 4, "ftyp", 4) != 0 ||
      std::memcmp(head + kMdatPosition + 4, "mdat", 4) != 0 || zo::mp4::rd32(head + kMdatPosition) != 8 ||
      fstat(fileno(w->file), &st) != 0) {
    std::fclose(w->file);
    return MP4_ERR_FORMAT;
  }
  w->mdatPosition = kMdatPosition;
  w->writePosition = kMdatPosition + 8;
  w->trackFlags = 0x01;
  w->parameterSetsTaken = true;
  w->videoCodec = static_cast<int>(j.params.codec);
  w->videoStream.width = j.params.width;
  w->videoStream.height = j.params.height;
  w->videoCreationTime = j.params.creationTime;
  w->vps = j.params.vps;
  w->sps = j.params.sps;
  w->pps = j.params.pps;
  w->seis = j.params.seis;
  if (j.hasSound) {
    w->trackFlags |= 0x10;
    w->audioInfoTaken = true;
    w->sampleRate = j.sound.sampleRate;
    w->audioCreationTime = j.sound.creationTime;
  }
  try {
    takeSamples(w.get(), j, static_cast<uint64_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    std::fclose(w->file);
    return MP4_ERR_NOMEM;
  }
  if (w->videoSampleSizes.empty()) {
    std::fclose(w->file);
    return MP4_ERR_END;
  }
  // Whatever follows the last whole sample (one cut short by the crash) goes.
  if (fflush(w->file) != 0 || ftruncate(fileno(w->file), static_cast<off_t>(w->writePosition)) != 0) {
    std::fclose(w->file);
    return MP4_ERR_WRITE;
  }
  const int rc = finishFile(w.get());
  if (rc == MP4_OK) {
    ::unlink(journalPath);
    if (durationMs) *durationMs = static_cast<uint32_t>(std::min<uint64_t>(w->videoDuration, UINT32_MAX));
  }
  return rc;
}

// ---------------------------------------------------------------------------------------------
// Reader. Walks the boxes by their sizes, each checked against what its parent holds, so it reads
// the files of our writer (old and new) as well as ordinary MP4 files with one video and one
// sound track.

namespace {

using zo::mp4::rd16;
using zo::mp4::rd32;

constexpr uint64_t kMaxMoovBytes = 256ull << 20;  // sample tables of many hours
constexpr uint32_t kMaxSamples = 16u << 20;
constexpr size_t kMaxFrameBuffer = 32u << 20;  // largest sample handed out
constexpr uint32_t kMaxSmallBox = 124;         // ftyp

struct Track {
  bool present = false;
  uint32_t timescale = 1000;
  uint64_t duration = 0;
  std::vector<uint32_t> sizes;
  std::vector<uint64_t> offsets;
  std::vector<uint32_t> durations;  // milliseconds
  std::vector<uint32_t> sync;       // 1-based, ascending
  bool hasSync = false;             // no stss box: every sample is a key sample
  int codec = 0;                    // video: 4 or 5
  int width = 0, height = 0;
  std::vector<std::vector<uint8_t>> paramSets;  // in the order they go in front of a key frame
  int lengthSize = 4;
  int sampleRate = 0, rateIndex = 0, channels = 0;
  uint32_t sampleSize = 0;  // stsz constant size (0: per-sample)
  uint32_t sampleCount = 0;
  std::vector<uint32_t> stts;  // pairs count, delta
  std::vector<uint64_t> chunkOffsets;
  std::vector<uint32_t> stsc;  // triples
};

template <typename Fn>
bool forEachBox(const uint8_t* p, size_t n, Fn&& fn) {
  size_t pos = 0;
  while (pos + 8 <= n) {
    uint64_t size = rd32(p + pos);
    const char* type = reinterpret_cast<const char*>(p + pos + 4);
    size_t header = 8;
    if (size == 1) {
      if (pos + 16 > n) return false;
      size = (uint64_t(rd32(p + pos + 8)) << 32) | rd32(p + pos + 12);
      header = 16;
    } else if (size == 0) {
      size = n - pos;
    }
    if (size < header || size > n - pos) return false;
    if (!fn(type, p + pos + header, static_cast<size_t>(size - header))) return false;
    pos += static_cast<size_t>(size);
  }
  return true;
}

bool is(const char* type, const char* want) { return std::memcmp(type, want, 4) == 0; }

// `count` parameter sets, each a 16-bit length and its bytes, from p[*pos]; false when one is
// empty or runs past the end.
bool readParamSets(const uint8_t* p, size_t n, size_t* pos, int count, Track* t) {
  for (int i = 0; i < count; ++i) {
    if (*pos + 2 > n) return false;
    size_t len = rd16(p + *pos);
    *pos += 2;
    if (len == 0 || len > n - *pos) return false;
    t->paramSets.emplace_back(p + *pos, p + *pos + len);
    *pos += len;
  }
  return true;
}

bool parseAvcC(const uint8_t* p, size_t n, Track* t) {
  if (n < 7) return false;
  t->lengthSize = (p[4] & 3) + 1;
  size_t pos = 5;
  for (int list = 0; list < 2; ++list) {
    if (pos >= n) return false;
    int count = list == 0 ? (p[pos] & 0x1F) : p[pos];
    ++pos;
    if (!readParamSets(p, n, &pos, count, t)) return false;
  }
  return true;
}

bool parseHvcC(const uint8_t* p, size_t n, Track* t) {
  if (n < 23) return false;
  t->lengthSize = (p[21] & 3) + 1;
  size_t pos = 23;
  // The array count byte may be lower than the arrays present (older files): read while bytes remain.
  while (pos + 3 <= n) {
    pos += 1;  // NAL unit type
    const int count = rd16(p + pos);
    pos += 2;
    if (!readParamSets(p, n, &pos, count, t)) return false;
  }
  return true;
}

// Length of an MPEG-4 descriptor; advances pos.
bool descLen(const uint8_t* p, size_t n, size_t* pos, size_t* len) {
  *len = 0;
  for (int i = 0; i < 4; ++i) {
    if (*pos >= n) return false;
    uint8_t b = p[(*pos)++];
    *len = (*len << 7) | (b & 0x7F);
    if (!(b & 0x80)) return *len <= n - *pos;
  }
  return *len <= n - *pos;
}

void parseEsds(const uint8_t* p, size_t n, Track* t) {
  size_t pos = 4;  // version and flags
  while (pos < n) {
    const uint8_t tag = p[pos++];
    size_t len;
    if (!descLen(p, n, &pos, &len)) return;
    if (tag == 0x03) {
      if (len < 3) return;
      const uint8_t flags = p[pos + 2];
      pos += 3;
      if (flags & 0x80) pos += 2;
      if (flags & 0x40) {
        if (pos >= n) return;
        pos += 1 + p[pos];
      }
      if (flags & 0x20) pos += 2;
      continue;  // descend into the ES descriptor
    }
    if (tag == 0x04) {
      pos += 13;  // object type, stream type, buffer size, bit rates
      continue;
    }
    if (tag == 0x05 && len >= 2) {
      const int idx = ((p[pos] & 0x07) << 1) | (p[pos + 1] >> 7);
      const int ch = (p[pos + 1] >> 3) & 0x0F;
      if (idx < 13) t->rateIndex = idx;
      if (ch > 0 && ch < 8) t->channels = ch;
      return;
    }
    pos += len;
  }
}

bool parseStsd(const uint8_t* p, size_t n, Track* t, bool video) {
  if (n < 8) return false;
  return forEachBox(p + 8, n - 8, [&](const char* type, const uint8_t* b, size_t len) {
    if (video && (is(type, "avc1") || is(type, "avc3") || is(type, "hvc1") || is(type, "hev1"))) {
      if (len < 78) return false;
      t->codec = (type[0] == 'a') ? 4 : 5;
      t->width = rd16(b + 24);
      t->height = rd16(b + 26);
      return forEachBox(b + 78, len - 78, [&](const char* ct, const uint8_t* cb, size_t cl) {
        if (is(ct, "avcC")) return parseAvcC(cb, cl, t);
        if (is(ct, "hvcC")) return parseHvcC(cb, cl, t);
        return true;
      });
    }
    if (!video && is(type, "mp4a")) {
      if (len < 28) return false;
      t->channels = rd16(b + 16);
      t->sampleRate = rd16(b + 24);
      t->rateIndex = rateIndex(static_cast<uint32_t>(t->sampleRate));
      forEachBox(b + 28, len - 28, [&](const char* ct, const uint8_t* cb, size_t cl) {
        if (is(ct, "esds")) parseEsds(cb, cl, t);
        return true;
      });
      return true;
    }
    return true;
  });
}

// Each sample's duration in milliseconds, from the time-to-sample table. The milliseconds are
// taken from the running time in the track's own units, so a rate that is not a whole number of
// milliseconds a sample (29.97/s in 1/30000 s) keeps the file's pace and ends where ffprobe says,
// instead of losing the fraction at every sample. Samples the table does not reach (a short or
// cut-off table) take its last duration; a track with no table at all keeps 0.
void sampleDurationsMs(Track* t) {
  t->durations.assign(t->sampleCount, 0);
  unsigned __int128 at = 0;  // track units; 2^32 samples of 2^32 units cannot overflow it
  uint64_t atMs = 0;
  uint32_t last = 0;
  size_t s = 0;
  const auto step = [&](uint32_t delta) {
    at += delta;
    const unsigned __int128 endMs = at * 1000 / t->timescale;
    const unsigned __int128 ms = endMs - atMs;
    t->durations[s++] = ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
    atMs = static_cast<uint64_t>(endMs > UINT64_MAX ? UINT64_MAX : endMs);
  };
  for (size_t i = 0; i + 1 < t->stts.size() && s < t->sampleCount; i += 2) {
    last = t->stts[i + 1];
    for (uint32_t k = 0; k < t->stts[i] && s < t->sampleCount; ++k) step(last);
  }
  if (t->stts.size() >= 2)
    while (s < t->sampleCount) step(last);
}

bool parseStbl(const uint8_t* p, size_t n, Track* t, bool video) {
  return forEachBox(p, n, [&](const char* type, const uint8_t* b, size_t len) {
    if (is(type, "stsd")) return parseStsd(b, len, t, video);
    if (is(type, "stsz")) {
      if (len < 12) return false;
      t->sampleSize = rd32(b + 4);
      t->sampleCount = rd32(b + 8);
      if (t->sampleCount > kMaxSamples) return false;
      if (t->sampleSize == 0) {
        if (t->sampleCount > (len - 12) / 4) return false;
        t->sizes.resize(t->sampleCount);
        for (uint32_t i = 0; i < t->sampleCount; ++i) t->sizes[i] = rd32(b + 12 + 4 * i);
      } else {
        t->sizes.assign(t->sampleCount, t->sampleSize);
      }
      return true;
    }
    if (is(type, "stts") || is(type, "stsc") || is(type, "stss")) {
      if (len < 8) return false;
      const size_t width = is(type, "stts") ? 2 : (is(type, "stsc") ? 3 : 1);
      const uint32_t count = rd32(b + 4);
      if (count > (len - 8) / (4 * width)) return false;
      std::vector<uint32_t>& dst = is(type, "stts") ? t->stts : (is(type, "stsc") ? t->stsc : t->sync);
      dst.resize(size_t(count) * width);
      for (size_t i = 0; i < dst.size(); ++i) dst[i] = rd32(b + 8 + 4 * i);
      if (is(type, "stss")) t->hasSync = true;
      return true;
    }
    if (is(type, "stco") || is(type, "co64")) {
      if (len < 8) return false;
      const bool wide = is(type, "co64");
      const uint32_t count = rd32(b + 4);
      if (count > (len - 8) / (wide ? 8 : 4)) return false;
      t->chunkOffsets.resize(count);
      for (uint32_t i = 0; i < count; ++i)
        t->chunkOffsets[i] =
            wide ? (uint64_t(rd32(b + 8 + 8 * i)) << 32) | rd32(b + 12 + 8 * i) : rd32(b + 8 + 4 * i);
      return true;
    }
    return true;
  });
}

bool parseTrak(const uint8_t* p, size_t n, Track* video, Track* audio) {
  Track t;
  uint32_t handler = 0;
  bool ok = forEachBox(p, n, [&](const char* type, const uint8_t* b, size_t len) {
    if (!is(type, "mdia")) return true;
    return forEachBox(b, len, [&](const char* mt, const uint8_t* mb, size_t ml) {
      if (is(mt, "mdhd")) {
        if (ml < 4) return false;
        if (mb[0] == 1) {
          if (ml < 32) return false;
          t.timescale = rd32(mb + 20);
          t.duration = (uint64_t(rd32(mb + 24)) << 32) | rd32(mb + 28);
        } else {
          if (ml < 20) return false;
          t.timescale = rd32(mb + 12);
          t.duration = rd32(mb + 16);
        }
        if (t.timescale == 0) t.timescale = 1000;
      } else if (is(mt, "hdlr")) {
        if (ml < 12) return false;
        handler = rd32(mb + 8);
      } else if (is(mt, "minf")) {
        return forEachBox(mb, ml, [&](const char* it, const uint8_t* ib, size_t il) {
          if (!is(it, "stbl")) return true;
          // The handler comes before minf in every writer we know of.
          const bool isVideo = handler == 0x76696465;  // "vide"
          return parseStbl(ib, il, &t, isVideo);
        });
      }
      return true;
    });
  });
  if (!ok) return false;
  Track* dst = handler == 0x76696465 ? video : (handler == 0x736F756E ? audio : nullptr);  // "vide", "soun"
  if (!dst || dst->present) return true;  // other kinds of tracks, and further tracks, are ignored
  t.present = true;
  sampleDurationsMs(&t);
  // Per-sample offsets from the chunks.
  t.offsets.assign(t.sampleCount, 0);
  size_t s = 0;
  for (size_t c = 0; c < t.chunkOffsets.size() && s < t.sampleCount; ++c) {
    uint32_t perChunk = 1;
    for (size_t e = 0; e + 2 < t.stsc.size(); e += 3)
      if (t.stsc[e] <= c + 1) perChunk = t.stsc[e + 1];
    uint64_t off = t.chunkOffsets[c];
    for (uint32_t k = 0; k < perChunk && s < t.sampleCount; ++k) {
      t.offsets[s] = off;
      off += t.sizes[s];
      ++s;
    }
  }
  if (s < t.sampleCount) {  // samples without a chunk cannot be read
    t.sampleCount = static_cast<uint32_t>(s);
    t.sizes.resize(s);
    t.offsets.resize(s);
    t.durations.resize(s);
  }
  t.duration = t.duration * 1000 / t.timescale;
  std::sort(t.sync.begin(), t.sync.end());
  t.stts.clear();
  t.stsc.clear();
  t.chunkOffsets.clear();
  *dst = std::move(t);
  return true;
}

}  // namespace

struct Mp4Reader {
  std::mutex lock;  // guards everything below
  FILE* file = nullptr;
  uint64_t fileSize = 0;
  Track video, audio;
  size_t nextVideo = 0, nextAudio = 0;
  int64_t videoClock = 0, audioClock = 0;
  std::vector<uint8_t> prefix;  // parameter sets as start-code units, in front of key frames
  std::vector<uint8_t> frameBuffer;
};

namespace {

int loadReader(Mp4Reader* r, const char* path) {
  r->file = std::fopen(path, "rb");
  if (!r->file) return MP4_ERR_OPEN;
  if (fseeko(r->file, 0, SEEK_END) != 0) return MP4_ERR_SEEK;
  r->fileSize = static_cast<uint64_t>(ftello(r->file));
  uint64_t pos = 0;
  bool haveMoov = false;
  while (pos + 8 <= r->fileSize) {
    uint8_t h[16];
    if (fseeko(r->file, static_cast<off_t>(pos), SEEK_SET) != 0) return MP4_ERR_SEEK;
    if (std::fread(h, 1, 8, r->file) != 8) return MP4_ERR_FORMAT;
    uint64_t size = rd32(h);
    size_t header = 8;
    if (size == 1) {
      if (std::fread(h + 8, 1, 8, r->file) != 8) return MP4_ERR_FORMAT;
      size = (uint64_t(rd32(h + 8)) << 32) | rd32(h + 12);
      header = 16;
    } else if (size == 0) {
      size = r->fileSize - pos;
    }
    if (size < header || size > r->fileSize - pos) return MP4_ERR_FORMAT;
    const char* type = reinterpret_cast<const char*>(h + 4);
    if (is(type, "ftyp") && size > kMaxSmallBox) return MP4_ERR_FORMAT;
    if (is(type, "moov")) {
      if (size > kMaxMoovBytes) return MP4_ERR_FORMAT;
      std::vector<uint8_t> moov(static_cast<size_t>(size - header));
      if (!moov.empty() && std::fread(moov.data(), 1, moov.size(), r->file) != moov.size())
        return MP4_ERR_FORMAT;
      bool ok = forEachBox(moov.data(), moov.size(), [&](const char* t, const uint8_t* b, size_t len) {
        return !is(t, "trak") || parseTrak(b, len, &r->video, &r->audio);
      });
      if (!ok) return MP4_ERR_FORMAT;
      haveMoov = true;
    }
    pos += size;
  }
  if (!haveMoov) return MP4_ERR_FORMAT;
  if (r->video.present && (r->video.lengthSize != 4 || r->video.codec == 0)) return MP4_ERR_FORMAT;
  for (const auto& unit : r->video.paramSets) {
    const uint8_t sc[4] = {0, 0, 0, 1};
    r->prefix.insert(r->prefix.end(), sc, sc + 4);
    r->prefix.insert(r->prefix.end(), unit.begin(), unit.end());
  }
  if (r->audio.present && r->audio.channels <= 0) r->audio.channels = 1;
  // One buffer for every frame: the largest sample with what goes in front of it.
  size_t largest = 0;
  for (uint32_t s : r->video.sizes) largest = std::max<size_t>(largest, s);
  for (uint32_t s : r->audio.sizes) largest = std::max<size_t>(largest, s);
  largest = std::min(largest + r->prefix.size() + 16, kMaxFrameBuffer);
  r->frameBuffer.assign(std::max<size_t>(largest, 64 * 1024), 0);
  return MP4_OK;
}

bool isKey(const Track& t, size_t index) {
  if (!t.hasSync) return true;
  return std::binary_search(t.sync.begin(), t.sync.end(), static_cast<uint32_t>(index + 1));
}

// A sample's bytes. Skipped: the index puts the sample beyond the file as it was opened (a damaged
// index; the next sample may still be there). Failed: the file no longer holds what it held at
// the open (cut short, or unreadable), so nothing after it can be trusted either.
enum class ReadAt { Ok, Skipped, Failed };
ReadAt readAt(Mp4Reader* r, uint64_t offset, uint8_t* dst, size_t n) {
  if (offset > r->fileSize || n > r->fileSize - offset) return ReadAt::Skipped;
  if (fseeko(r->file, static_cast<off_t>(offset), SEEK_SET) != 0) return ReadAt::Failed;
  return std::fread(dst, 1, n, r->file) == n ? ReadAt::Ok : ReadAt::Failed;
}

// Turns every 4-byte length of a sample into a start code; stops at a length that does not fit
// (files written with one length for the whole frame then keep their inner start codes).
void lengthsToStartCodes(uint8_t* p, size_t n) {
  size_t pos = 0;
  while (pos + 4 <= n) {
    const uint32_t len = rd32(p + pos);
    p[pos] = 0;
    p[pos + 1] = 0;
    p[pos + 2] = 0;
    p[pos + 3] = 1;
    if (len > n - pos - 4) break;
    pos += 4 + len;
  }
}

}  // namespace

int MP4_CreateReader(Mp4Reader** handle, const char* path) {
  if (!handle || !path) return MP4_ERR_PARAM;
  *handle = nullptr;
  auto* r = new (std::nothrow) Mp4Reader;
  if (!r) return MP4_ERR_NOMEM;
  int rc;
  try {
    std::lock_guard<std::mutex> g(r->lock);
    rc = loadReader(r, path);
  } catch (const std::bad_alloc&) {
    rc = MP4_ERR_NOMEM;
  }
  if (rc != MP4_OK) {
    ZM_LOGE1("mp4_createreader: failed", rc);
    if (r->file) std::fclose(r->file);
    delete r;
    return rc;
  }
  *handle = r;
  return MP4_OK;
}

int MP4_GetReaderInfo(Mp4Reader* r, Mp4ReaderInfo* info) {
  if (!r || !info) return MP4_ERR_PARAM;
  std::lock_guard<std::mutex> g(r->lock);
  info->width = r->video.width;
  info->height = r->video.height;
  info->durationMs = static_cast<uint32_t>(r->video.present ? r->video.duration : r->audio.duration);
  info->videoCodec = r->video.present ? r->video.codec : 0;
  info->videoSampleCount = static_cast<int>(r->video.sampleCount);
  info->audioSampleCount = static_cast<int>(r->audio.sampleCount);
  info->audioSampleRate =
      r->audio.present ? (r->audio.sampleRate ? r->audio.sampleRate : kAacRates[r->audio.rateIndex]) : 0;
  info->audioChannels = r->audio.present ? r->audio.channels : 0;
  return MP4_OK;
}

int MP4_ReadFrame(Mp4Reader* r, Mp4Frame* frame) {
  if (!r || !frame) return MP4_ERR_PARAM;
  std::lock_guard<std::mutex> g(r->lock);
  if (!r->file) return MP4_ERR_PARAM;
  const bool videoLeft = r->nextVideo < r->video.sampleCount;
  const bool audioLeft = r->nextAudio < r->audio.sampleCount;
  if (!videoLeft && !audioLeft) return MP4_ERR_END;
  const bool takeVideo =
      videoLeft && (!audioLeft || r->video.offsets[r->nextVideo] < r->audio.offsets[r->nextAudio]);
  uint8_t* buf = r->frameBuffer.data();
  const size_t cap = r->frameBuffer.size();
  if (takeVideo) {
    const size_t i = r->nextVideo++;
    const bool key = isKey(r->video, i);
    const size_t size = r->video.sizes[i];
    const size_t head = key ? r->prefix.size() : 0;
    r->videoClock += r->video.durations[i];
    if (size + head > cap) {
      ZM_LOGE1("mp4: readframe: sample too large, skipped", static_cast<int>(size));
      return MP4_ERR_SKIPPED;
    }
    if (head) std::memcpy(buf, r->prefix.data(), head);
    if (const ReadAt got = readAt(r, r->video.offsets[i], buf + head, size); got != ReadAt::Ok) {
      ZM_LOGE("mp4: readframe: fseek error(3)!");
      return got == ReadAt::Failed ? MP4_ERR_SEEK : MP4_ERR_SKIPPED;
    }
    lengthsToStartCodes(buf + head, size);
    frame->magic = kMagicVideo;
    frame->keyFlag = key ? 1 : 0;
    frame->timestamp = r->videoClock;
    frame->length = static_cast<uint32_t>(size + head);
    frame->duration = r->video.durations[i];
  } else {
    const size_t i = r->nextAudio++;
    const size_t size = r->audio.sizes[i];
    r->audioClock += r->audio.durations[i];
    const size_t total = size + 7;
    if (total > cap || total >= (1u << 13)) {
      ZM_LOGE1("mp4: readframe: sound sample too large, skipped", static_cast<int>(size));
      return MP4_ERR_SKIPPED;
    }
    const int ri = r->audio.rateIndex, ch = r->audio.channels;
    buf[0] = 0xFF;
    buf[1] = 0xF1;
    buf[2] = static_cast<uint8_t>(0x40 | (ri << 2) | (ch >> 2));
    buf[3] = static_cast<uint8_t>(((ch & 3) << 6) | ((total >> 11) & 0x0F));
    buf[4] = static_cast<uint8_t>((total >> 3) & 0xFF);
    buf[5] = static_cast<uint8_t>(((total << 5) & 0xE0) | 0x1F);
    buf[6] = 0xFC;
    if (const ReadAt got = readAt(r, r->audio.offsets[i], buf + 7, size); got != ReadAt::Ok) {
      ZM_LOGE("mp4: readframe: fseek error(4)!");
      return got == ReadAt::Failed ? MP4_ERR_SEEK : MP4_ERR_SKIPPED;
    }
    frame->magic = kMagicAudio;
    frame->keyFlag = 3;
    frame->timestamp = r->audioClock;
    frame->length = static_cast<uint32_t>(total);
    frame->duration = r->audio.durations[i];
  }
  frame->data = buf;
  return MP4_OK;
}

int MP4_SeekFrame(Mp4Reader* r, int second) {
  if (!r) return MP4_ERR_PARAM;
  std::lock_guard<std::mutex> g(r->lock);
  if (!r->file) return MP4_ERR_PARAM;
  const int64_t target = static_cast<int64_t>(second < 0 ? 0 : second) * 1000;
  const Track& v = r->video;
  const Track& a = r->audio;
  if (v.sampleCount == 0) {  // sound only: the first sample that reaches the time
    int64_t clock = 0;
    size_t j = 0;
    while (j < a.sampleCount && clock + a.durations[j] < target) clock += a.durations[j++];
    r->nextAudio = j;
    r->audioClock = clock;
    return MP4_OK;
  }
  // The last key frame starting at or before the target, so that playing never starts after the
  // time asked for; the first key frame when the target comes before it.
  int64_t clock = 0;
  size_t chosen = SIZE_MAX;
  int64_t chosenClock = 0;
  for (size_t k = 0; k < v.sampleCount; ++k) {
    if (clock > target && chosen != SIZE_MAX) break;
    if (isKey(v, k)) {
      chosen = k;
      chosenClock = clock;
    }
    clock += v.durations[k];
  }
  if (chosen == SIZE_MAX) return MP4_OK;  // no key frame at all: stay
  // Sound resumes with the first sample stored after the chosen key frame's start.
  size_t j = 0;
  int64_t aclock = 0;
  while (j < a.sampleCount && a.offsets[j] < v.offsets[chosen]) aclock += a.durations[j++];
  r->nextVideo = chosen;
  r->videoClock = chosenClock;  // the next read adds the key frame's own duration
  r->nextAudio = j;
  r->audioClock = aclock;
  return MP4_OK;
}

int MP4_DestroyReader(Mp4Reader* r) {
  if (!r) return MP4_ERR_HANDLE;
  {
    std::lock_guard<std::mutex> g(r->lock);
    if (r->file) std::fclose(r->file);
    r->file = nullptr;
  }
  delete r;
  return MP4_OK;
}

// Unit-length finders: the bytes from after the unit's start code up to the next 00 00 00 01.
namespace {
int scanToNext(const uint8_t* data, int length) {
  for (int i = 4; i + 4 <= length; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1) return i - 4;
  return -1;
}
}  // namespace

int ZO_Get_Vps_Length(const uint8_t* data, int length) {
  if (!data || length < 5 || (data[4] & 0xFE) != 0x40) return -1;
  return scanToNext(data, length);
}

int ZO_Get_Sps_Length(const uint8_t* data, int length, int codec) {
  if (!data || length < 5) return -1;
  if ((codec == 5 && (data[4] & 0xFE) != 0x42) || (codec == 4 && (data[4] & 0x1F) != 7)) return -1;
  return scanToNext(data, length);
}

int ZO_Get_Pps_Length(const uint8_t* data, int length, int codec) {
  if (!data || length < 5) return -1;
  if ((codec == 5 && (data[4] & 0xFE) != 0x44) || (codec == 4 && (data[4] & 0x1F) != 8)) return -1;
  return scanToNext(data, length);
}

int ZO_Get_Sei_Length(const uint8_t* data, int length, int codec) {
  if (!data || length < 5) return 0;
  if ((codec == 5 && (data[4] & 0xFE) != 0x4E) || (codec == 4 && (data[4] & 0x1F) != 6)) return 0;
  const int n = scanToNext(data, length);
  return n < 0 ? 0 : n;
}
