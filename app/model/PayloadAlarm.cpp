/*
 * Converts alarm settings between the camera's byte payloads and plain records. The four all-word
 * records share readWords and writeWords, where the order of the arguments is the byte layout, so
 * a record's reader and its model() must name the fields in the same order. The sound record has
 * single-byte fields and places each one by offset. Each reader checks for a whole reply before it
 * creates a record.
 */
#include "app/model/PayloadAlarm.h"

#include <algorithm>

#include "app/model/PayloadBytes.h"

using namespace zo::model;

int sensitivityLevel(uint32_t sensi) {
  // The signed view puts values from 0x80000000 up below zero: 0xFFFFFFFF becomes -1 and gives
  // level 0, not 2.
  int32_t s = static_cast<int32_t>(sensi);
  if (s > 50) return 2;
  if (s >= 26) return 1;
  return 0;
}

namespace {
// Reads `n` consecutive words from offset 0 into the fields given.
template <typename... F>
void readWords(const PayloadReader& in, F&... fields) {
  // The comma fold runs left to right, so the first argument is read at offset 0, the second at 4
  // and the third at 8.
  size_t at = 0;
  ((fields = in.u32(at), at += 4), ...);
}
template <typename... F>
std::vector<uint8_t> writeWords(size_t size, const F&... fields) {
  PayloadWriter out(size);
  size_t at = 0;
  ((out.u32(at, fields), at += 4), ...);
  return out.take();
}
}  // namespace

std::shared_ptr<MdParam> MdParam::initWithData(const uint8_t* data, int size) {
  if (!wholeReply(data, size, kSize)) return nullptr;
  auto r = std::make_shared<MdParam>();
  readWords(PayloadReader(data, size), r->u32Channel, r->u32Area, r->u32Enable, r->u32X, r->u32Y, r->u32Width,
            r->u32Height, r->u32Sensi);
  return r;
}

std::vector<uint8_t> MdParam::requestModelWithArea(int64_t area) {
  PayloadWriter out(kSize);
  // Just the area word is filled, cut to its low 32 bits; the other seven words stay zero.
  out.u32(4, static_cast<uint32_t>(area));
  return out.take();
}

std::vector<uint8_t> MdParam::model() const {
  return writeWords(kSize, u32Channel, u32Area, u32Enable, u32X, u32Y, u32Width, u32Height, u32Sensi);
}

std::shared_ptr<AudioAlarmParam> AudioAlarmParam::initWithData(const uint8_t* data, int size) {
  if (!wholeReply(data, size, kSize)) return nullptr;
  auto r = std::make_shared<AudioAlarmParam>();
  readWords(PayloadReader(data, size), r->u32Channel, r->u32Enable, r->u32Sensi, r->u32conti);
  return r;
}

std::vector<uint8_t> AudioAlarmParam::model() const {
  return writeWords(kSize, u32Channel, u32Enable, u32Sensi, u32conti);
}

std::shared_ptr<ExternalAlarmParam> ExternalAlarmParam::initWithData(const uint8_t* data, int size) {
  if (!wholeReply(data, size, kSize)) return nullptr;
  auto r = std::make_shared<ExternalAlarmParam>();
  readWords(PayloadReader(data, size), r->u32Channel, r->u32Enable, r->u32Mode);
  return r;
}

std::vector<uint8_t> ExternalAlarmParam::model() const {
  return writeWords(kSize, u32Channel, u32Enable, u32Mode);
}

std::shared_ptr<AlarmLinkageParam> AlarmLinkageParam::initWithData(const uint8_t* data, int size) {
  if (!wholeReply(data, size, kSize)) return nullptr;
  auto r = std::make_shared<AlarmLinkageParam>();
  readWords(PayloadReader(data, size), r->u32Channel, r->u32EmailSnap, r->u32SDSnap, r->u32SDRec,
            r->u32FtpRec, r->u32FtpSnap, r->u32Relay, r->u32RelayTime, r->u32PTZ, r->u32Svr);
  return r;
}

std::vector<uint8_t> AlarmLinkageParam::model() const {
  return writeWords(kSize, u32Channel, u32EmailSnap, u32SDSnap, u32SDRec, u32FtpRec, u32FtpSnap, u32Relay,
                    u32RelayTime, u32PTZ, u32Svr);
}

std::shared_ptr<alarmSoundModel> alarmSoundModel::initWithData(const uint8_t* data, int size) {
  if (!wholeReply(data, size, kSize)) return nullptr;
  auto r = std::make_shared<alarmSoundModel>();
  PayloadReader in(data, size);
  // Any nonzero byte counts as on, and model() writes it back as 1, so a 2 does not survive a
  // round trip.
  r->enable = in.u8(0) != 0;
  r->SoundType = in.s8(1);
  r->TimeLast = in.s8(2);
  r->Reserve = in.text(3, 5);
  return r;
}

std::vector<uint8_t> alarmSoundModel::model() const {
  PayloadWriter out(kSize);
  out.u8(0, enable ? 1 : 0);
  // The cast keeps the low eight bits, which undoes the sign extension done on reading: 0xFF was
  // read as -1 and goes out as 0xFF.
  out.u8(1, static_cast<uint8_t>(SoundType));
  out.u8(2, static_cast<uint8_t>(TimeLast));
  for (size_t i = 0; i < std::min<size_t>(5, Reserve.size()); ++i)
    out.u8(3 + i, static_cast<uint8_t>(Reserve[i]));
  return out.take();
}
