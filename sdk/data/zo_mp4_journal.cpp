/*
 * Turns a recording's parameters and samples into checksummed journal records and reads them back.
 * Each journalRecord overload fills a body and hands it to framed, which adds kind, length and
 * check. readJournal walks the records from the header on, verifies the frame, then lets the
 * matching read function take the body through Body. Writer and reader share no description of the
 * fields, so their order and widths must be changed on both sides together.
 */
#include "sdk/data/zo_mp4_journal.h"

#include <cstring>

#include "sdk/data/zo_mp4_boxes.h"

namespace zo::mp4 {

namespace {

constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderBytes = 8;
constexpr uint8_t kParams = 'P', kSound = 'S', kVideo = 'V', kAudio = 'A';
// The writer refuses parameter sets and SEI units longer than 64 KiB, and a camera sends a few SEI
// units at most; a parameters record is at most 64 of those (4 MiB), the others a few bytes.
constexpr size_t kMaxUnit = 64 * 1024;
constexpr size_t kMaxSeis = 64;
// The first 16 bytes are the four numbers of a parameters record; the SEI count fits in the room
// of the fourth unit.
constexpr size_t kMaxBody = 16 + 4 * (4 + kMaxUnit) + kMaxSeis * (4 + kMaxUnit);
constexpr uint32_t kMaxSide = 65535;  // the track header holds sizes as 16.16 numbers

uint32_t fnv1a(const uint8_t* p, size_t n, uint32_t h = 2166136261u) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

void putUnit(BoxWriter& b, const std::vector<uint8_t>& unit) {
  b.u32(static_cast<uint32_t>(unit.size()));
  b.bytes(unit);
}

std::vector<uint8_t> framed(uint8_t kind, const std::vector<uint8_t>& body) {
  BoxWriter b;
  b.u8(kind);
  b.u32(static_cast<uint32_t>(body.size()));
  b.bytes(body);
  // The check is computed before it is appended, so it covers exactly the 5 + length bytes that
  // readJournal hashes again.
  b.u32(fnv1a(b.buf.data(), b.buf.size()));
  // The buffer is a member, not a local variable, so without the move it would be copied.
  return std::move(b.buf);
}

// Reads the body of one record; every read is checked against what is left.
class Body {
 public:
  Body(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool u32(uint32_t* v) {
    // at_ never passes n_, so the subtraction cannot wrap.
    if (n_ - at_ < 4) return false;
    *v = rd32(p_ + at_);
    at_ += 4;
    return true;
  }
  bool u8(uint8_t* v) {
    if (at_ >= n_) return false;
    *v = p_[at_++];
    return true;
  }
  bool unit(std::vector<uint8_t>* out) {
    uint32_t len = 0;
    if (!u32(&len) || len > kMaxUnit || n_ - at_ < len) return false;
    out->assign(p_ + at_, p_ + at_ + len);
    at_ += len;
    return true;
  }
  bool done() const { return at_ == n_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
};

bool readParams(Body& b, JournalParams* out) {
  uint32_t seis = 0;
  if (!b.u32(&out->codec) || !b.u32(&out->width) || !b.u32(&out->height) || !b.u32(&out->creationTime) ||
      !b.unit(&out->vps) || !b.unit(&out->sps) || !b.unit(&out->pps) || !b.u32(&seis))
    return false;
  // buildMoov's sample entry later reads sps[1] to sps[3] and the first byte of each HEVC unit,
  // hence the minimum sizes. The SEI limit also bounds the resize below.
  if ((out->codec != 4 && out->codec != 5) || out->width > kMaxSide || out->height > kMaxSide ||
      out->sps.size() < 4 || out->pps.empty() || (out->codec == 5 && out->vps.empty()) || seis > kMaxSeis)
    return false;
  out->seis.resize(seis);
  for (auto& sei : out->seis)
    if (!b.unit(&sei)) return false;
  // Bytes left over after the last field make the record invalid.
  return b.done();
}

bool readSound(Body& b, JournalSound* out) {
  if (!b.u32(&out->sampleRate) || !b.u32(&out->creationTime) || !b.done()) return false;
  for (int rate : kAacRates)
    if (uint32_t(rate) == out->sampleRate) return true;
  return false;
}

bool readSample(Body& b, bool video, JournalSample* out) {
  out->video = video;
  uint8_t key = 0;
  if (!b.u32(&out->offset) || !b.u32(&out->size) || !b.u32(&out->duration)) return false;
  if (video && !b.u8(&key)) return false;
  // A sound record has no key byte, so key stays 0 there; for video, values above 1 are refused.
  out->key = key == 1;
  return b.done() && key <= 1 && out->size > 0;
}

}  // namespace

std::vector<uint8_t> journalHeader() {
  BoxWriter b;
  b.fourcc("ZOMJ");
  b.u32(kVersion);
  return std::move(b.buf);
}

std::vector<uint8_t> journalRecord(const JournalParams& params) {
  BoxWriter b;
  for (uint32_t v : {params.codec, params.width, params.height, params.creationTime}) b.u32(v);
  putUnit(b, params.vps);
  putUnit(b, params.sps);
  putUnit(b, params.pps);
  b.u32(static_cast<uint32_t>(params.seis.size()));
  for (const auto& sei : params.seis) putUnit(b, sei);
  return framed(kParams, b.buf);
}

std::vector<uint8_t> journalRecord(const JournalSound& sound) {
  BoxWriter b;
  b.u32(sound.sampleRate);
  b.u32(sound.creationTime);
  return framed(kSound, b.buf);
}

std::vector<uint8_t> journalRecord(const JournalSample& sample) {
  BoxWriter b;
  b.u32(sample.offset);
  b.u32(sample.size);
  b.u32(sample.duration);
  // The extra byte makes a video record 5 + 13 + 4 = 22 bytes long and a sound record 21.
  if (sample.video) b.u8(sample.key ? 1 : 0);
  return framed(sample.video ? kVideo : kAudio, b.buf);
}

JournalContents readJournal(const uint8_t* data, size_t size) {
  JournalContents out;
  if (!data || size < kHeaderBytes || std::memcmp(data, "ZOMJ", 4) != 0 || rd32(data + 4) != kVersion)
    return out;
  out.header = true;
  size_t at = kHeaderBytes;
  // 9 bytes are the smallest record: kind, length and check around an empty body.
  while (size - at >= 9) {
    const uint8_t kind = data[at];
    const uint32_t len = rd32(data + at + 1);
    // The length is tested before the hash reads that far; size - at is at least 9 here, so taking
    // 5 off cannot wrap.
    if (len > kMaxBody || size - at - 5 < size_t(len) + 4) break;
    const uint8_t* body = data + at + 5;
    if (fnv1a(data + at, 5 + size_t(len)) != rd32(body + len)) break;
    Body b(body, len);
    bool ok = false;
    if (kind == kParams) {
      JournalParams p;
      ok = readParams(b, &p);
      // A later parameters record is still validated, and ends the reading if bad, but does not
      // replace the first.
      if (ok && !out.hasParams) out.params = std::move(p), out.hasParams = true;
    } else if (kind == kSound) {
      JournalSound s;
      ok = readSound(b, &s);
      if (ok && !out.hasSound) out.sound = s, out.hasSound = true;
    } else if (kind == kVideo || kind == kAudio) {
      JournalSample s;
      ok = readSample(b, kind == kVideo, &s) && (kind == kVideo ? out.hasParams : out.hasSound);
      if (ok) out.samples.push_back(s);
    }
    if (!ok) break;
    at += 5 + size_t(len) + 4;
  }
  // A refused record leaves at on its first byte, so this counts accepted records only.
  out.usedBytes = at;
  return out;
}

}  // namespace zo::mp4
