// AVI recording files: RIFF with one H.264/H.265 video stream and one G.711 A-law or G.726 sound
// stream, interleaved in one movi list, indexed by idx1. Headers sit at fixed offsets.
#pragma once

#include <cstdint>

inline constexpr int AVI_OK = 0;
inline constexpr int AVI_ERR_PARAM = static_cast<int>(0x80000001);
inline constexpr int AVI_ERR_HANDLE = static_cast<int>(0x80000002);
inline constexpr int AVI_ERR_NOMEM = static_cast<int>(0x80000003);
inline constexpr int AVI_ERR_READ = static_cast<int>(0x80000008);  // the file was cut short after the open
inline constexpr int AVI_ERR_RANGE = static_cast<int>(0x8000000A);
inline constexpr int AVI_ERR_OPEN = static_cast<int>(0x80000012);
inline constexpr int AVI_ERR_END = static_cast<int>(0x80000013);
inline constexpr int AVI_ERR_WRITE = static_cast<int>(0x80000016);
inline constexpr int AVI_ERR_FORMAT = static_cast<int>(0x80000017);
inline constexpr int AVI_SKIPPED = -2;  // a chunk too large for the buffer was passed over

inline constexpr int AVI_FRAME_KEY = 0;
inline constexpr int AVI_FRAME_VIDEO = 1;
inline constexpr int AVI_FRAME_AUDIO = 2;

struct AviVideoStream {
  uint16_t codec = 0;  // 1 H.265, anything else H.264
  uint16_t frameRate = 25;
  uint32_t width = 704;
  uint32_t height = 576;
};

struct AviAudioStream {
  uint16_t codec = 1;  // 1 G.726, anything else G.711 A-law
  uint16_t channels = 1;
  uint32_t sampleRate = 8000;
  uint32_t avgBytesPerSec = 2000;
  uint16_t blockAlign = 1;
  uint16_t bitsPerSample = 2;
};

struct AviFrame {
  int64_t time = 0;         // 100-ns units (ms * 10,000)
  uint8_t* data = nullptr;  // in the reader's buffer, valid until the next read
  uint32_t size = 0;
  uint32_t kind = 0;  // 1 video, 2 sound
  uint32_t keyFlag = 0;
};

struct AviStreamRecord {
  int hours = 0, minutes = 0, seconds = 0;
  int videoCodec = 0;  // 0 "x264", 1 "x265"
  int audioCodec = 0;  // 1 "g726", 0 "g711"
  int frameRate = 0;
  int width = 0, height = 0;
  int channels = 0, sampleRate = 0, avgBytesPerSec = 0, blockAlign = 0, bitsPerSample = 0;
  int64_t durationMs = 0;
};

struct AviWriter;
struct AviReader;

// Reader (flag 0: 16 free bytes in front of every frame handed out).
// videoType 0 for "x264", 5 for "x265"; audioType 1 "g726", 0 "g711".
int AVI_Get_Stream_Info(const char* path, int* width, int* height, int* durationSeconds, int* frameRate,
                        int* audioType, int* videoType);
int AVI_CreateReader_Ext(AviReader** handle, const char* path, int flag);
// 0 with the next chunk; AVI_ERR_END; AVI_SKIPPED; AVI_ERR_READ when the file no longer holds bytes
// it held when it was opened (cut short meanwhile).
int AVI_ReadFrame(AviReader* handle, AviFrame* frame, int flag);
int AVI_SeekFrame(AviReader* handle, int64_t ms);
int AVI_SeekNextIFrame(AviReader* handle);
int AVI_GetReadProgress(AviReader* handle, int* percent);
int AVI_GetStreamRecord(AviReader* handle, AviStreamRecord* record);
int AVI_DestroyReader(AviReader* handle, int flag);

// Writer.
int AVI_CreateWriter(AviWriter** handle, const char* path);
int AVI_SetVideoStream(AviWriter* handle, AviVideoStream stream);
int AVI_SetAudioStream(AviWriter* handle, AviAudioStream stream);
int AVI_BeginWriting(AviWriter* handle);
int AVI_WriteFrame(AviWriter* handle, const uint8_t* data, uint32_t size, int type, uint32_t timestampMs);
int AVI_GetWritePosition(AviWriter* handle, int64_t* position);
int AVI_EndWriting(AviWriter* handle);
int AVI_DestroyWriter(AviWriter* handle);
