// Alarm payload records: a motion-detection area, the sound-level alarm, the external input, the
// alarm sound and the alarm linkage. All fields are little-endian u32 unless said otherwise.
// Readers return null for a reply shorter than the record (a failed reply has a negative size).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Three-step level of a sensitivity compared as signed: >50 → 2, 26..50 → 1, else 0.
int sensitivityLevel(uint32_t sensi);

class MdParam {  // 32 bytes, 0x5101 get, 0x5102 / 0x4182 set
 public:
  static constexpr int kSize = 32;
  static std::shared_ptr<MdParam> initWithData(const uint8_t* data, int size);
  static std::vector<uint8_t> requestModelWithArea(int64_t area);
  static std::vector<uint8_t> requestModel() { return requestModelWithArea(1); }
  std::vector<uint8_t> model() const;
  int sensi() const { return sensitivityLevel(u32Sensi); }

  uint32_t u32Channel = 0, u32Area = 0, u32Enable = 0, u32X = 0, u32Y = 0, u32Width = 0, u32Height = 0,
           u32Sensi = 0;
};

class AudioAlarmParam {  // 16 bytes, 0x5105 get, 0x5106 set
 public:
  static constexpr int kSize = 16;
  static std::shared_ptr<AudioAlarmParam> initWithData(const uint8_t* data, int size);
  std::vector<uint8_t> model() const;
  int sensi() const { return sensitivityLevel(u32Sensi); }

  uint32_t u32Channel = 0, u32Enable = 0, u32Sensi = 0, u32conti = 0;
};

class ExternalAlarmParam {  // 12 bytes, 0x5103 get, 0x5104 set
 public:
  static constexpr int kSize = 12;
  static std::shared_ptr<ExternalAlarmParam> initWithData(const uint8_t* data, int size);
  std::vector<uint8_t> model() const;

  uint32_t u32Channel = 0, u32Enable = 0, u32Mode = 0;
};

class AlarmLinkageParam {  // 40 bytes, 0x5107 get, 0x5108 set
 public:
  static constexpr int kSize = 40;
  static std::shared_ptr<AlarmLinkageParam> initWithData(const uint8_t* data, int size);
  std::vector<uint8_t> model() const;

  uint32_t u32Channel = 0, u32EmailSnap = 0, u32SDSnap = 0, u32SDRec = 0, u32FtpRec = 0, u32FtpSnap = 0,
           u32Relay = 0, u32RelayTime = 0, u32PTZ = 0, u32Svr = 0;
};

class alarmSoundModel {  // 8 bytes, 0x4185 get (no payload), 0x4186 set
 public:
  static constexpr int kSize = 8;
  // Reserve is the text of bytes 3 to 7 up to the first zero byte.
  static std::shared_ptr<alarmSoundModel> initWithData(const uint8_t* data, int size);
  // Bytes 3 to 7 hold at most the first five bytes of Reserve, zero-filled.
  std::vector<uint8_t> model() const;

  bool enable = false;
  int32_t SoundType = 0;
  int32_t TimeLast = 0;
  std::string Reserve;
};
