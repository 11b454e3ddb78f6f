// .264 recording files: a 16-byte file header, frames exactly as they travel from the device
// (each behind its 16-byte frame header) and a key-frame index of 200,016 bytes at the end.
// Little-endian.
#pragma once

#include <cstdint>

inline constexpr int REC264_OK = 0;
inline constexpr int REC264_ERR_PARAM = static_cast<int>(0x80000001);
inline constexpr int REC264_ERR_NOMEM = static_cast<int>(0x80000003);
inline constexpr int REC264_ERR_READ = static_cast<int>(0x80000008);
inline constexpr int REC264_ERR_OPEN = static_cast<int>(0x80000012);
inline constexpr int REC264_ERR_WRITE = static_cast<int>(0x80000016);
// Per-frame reader results.
inline constexpr int REC264_END = -1;      // end of file, short read, or no handle
inline constexpr int REC264_SKIPPED = -2;  // a frame too large for the buffer was passed over

inline constexpr uint32_t REC264_MAGIC_H264 = 0x53565848;   // "HXVS"; anything else is H.265
inline constexpr uint32_t REC264_MAGIC_INDEX = 0x49465848;  // "HXFI"
inline constexpr int REC264_INDEX_ENTRIES = 25000;
inline constexpr int REC264_INDEX_BYTES = 16 + REC264_INDEX_ENTRIES * 8;  // 200,016

struct Rec264Header {
  uint32_t magic = 25;  // the words a writer writes when its header was never set
  uint32_t width = 704;
  uint32_t height = 576;
  uint32_t audioType = 0;
};

struct H264Frame {
  int64_t timestamp = 0;    // ms, from the frame header
  uint8_t* data = nullptr;  // in the reader's buffer, valid until the next read
  uint32_t length = 0;
  uint32_t magic = 0;
  uint32_t keyFlag = 0;
};

struct H264Writer;
struct H264Reader;

// Reader (flag 0: 16 free bytes in front of every frame handed out).
int H264_Get_Stream_Info(const char* path, int* width, int* height, int* durationSeconds, int* unused,
                         int* audioType, int* videoType);
int H264_CreateReader(H264Reader** handle, const char* path, int flag);
// 0 with the next frame; REC264_END; REC264_SKIPPED; REC264_ERR_READ when the file no longer holds
// bytes it held when it was opened (cut short meanwhile). After the last frame one record with
// magic 0x49465848 (the index) may come; skip records that are neither video nor sound.
int H264_ReadFrame(H264Reader* handle, H264Frame* frame, int flag);
int H264_SeekFrame(H264Reader* handle, int second);
int H264_FindIFrame(H264Reader* handle, uint32_t ms);
int H264_GetReadProgress(H264Reader* handle, int* percent);
int H264_GetFileHeader(H264Reader* handle, Rec264Header* header);
int H264_GetDurationMs(H264Reader* handle, uint32_t* durationMs);
int H264_DestroyReader(H264Reader* handle, int flag);

// Writer.
int H264_CreateWriter(H264Writer** handle, const char* path);
int H264_SetFileHeader(H264Writer* handle, Rec264Header header);
int H264_BeginWriting(H264Writer* handle);
// Writes one frame: the 16-byte frame header {magic, length, timestamp, keyFlag} made from the
// arguments, then the `length` payload bytes of `data`.
int H264_WriteFrame(H264Writer* handle, const uint8_t* data, uint32_t length, uint32_t timestamp,
                    uint32_t magic, uint32_t keyFlag);
int H264_WriteIndexHead(H264Writer* handle);
int H264_EndWriting(H264Writer* handle);
int H264_GetWritePosition(H264Writer* handle, int64_t* position);
int H264_DestroyWriter(H264Writer* handle);
