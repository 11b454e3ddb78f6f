// MP4 recording files: a writer (Annex-B H.264/H.265 video as received, 16-bit PCM sound encoded
// to AAC on the way in) and a reader that hands the samples back one at a time in file order.
// Layout: ftyp, free, mdat, moov at the end; one sample per chunk; timescale 1000; 32-bit offsets.
#pragma once

#include <cstdint>

// Result codes.
inline constexpr int MP4_OK = 0;
inline constexpr int MP4_ERR_PARAM = 0x90001;   // bad argument, or no open file
inline constexpr int MP4_ERR_HANDLE = 0x90002;  // null handle (reader destroy)
inline constexpr int MP4_ERR_NOMEM = 0x90003;
inline constexpr int MP4_ERR_OPEN = 0x90012;  // file cannot be created or opened
inline constexpr int MP4_ERR_SEEK = 0x90013;  // a seek failed, or a sample cannot be read
inline constexpr int MP4_ERR_WRITE =
    0x90014;  // a write failed or was short; the file is consistent up to the last sample
inline constexpr int MP4_ERR_FULL = 0x90015;     // the file would pass 4 GiB; end it and begin another
inline constexpr int MP4_ERR_END = 0x90018;      // no further sample
inline constexpr int MP4_ERR_SKIPPED = 0x90019;  // a sample too large to hand out was passed over
inline constexpr int MP4_ERR_FORMAT = -1;        // a box the reader does not accept

// Frame types of MP4_WriteFrame.
inline constexpr int MP4_FRAME_KEY = 0;
inline constexpr int MP4_FRAME_VIDEO = 1;
inline constexpr int MP4_FRAME_PCM = 2;

struct Mp4AudioStream {
  uint16_t codec = 2;
  uint32_t sampleRate = 16000;
};

struct Mp4VideoStream {
  uint16_t codec = 0;
  uint16_t frameRate = 25;
  uint32_t width = 1280;
  uint32_t height = 720;
};

struct Mp4Writer;
struct Mp4Reader;

// Writer. Call order: Create, SetAudioStream, SetVideoStream, BeginWriting, WriteFrame...,
// EndWriting, DestroyWriter.
int MP4_CreateWriter(Mp4Writer** handle, const char* path, int chipVersion);
int MP4_SetAudioStream(Mp4Writer* handle, Mp4AudioStream stream);
int MP4_SetVideoStream(Mp4Writer* handle, Mp4VideoStream stream);
int MP4_BeginWriting(Mp4Writer* handle);
// Appends one frame: type 0 video key frame (must carry its parameter sets: SPS, PPS or VPS, SPS,
// PPS, then optional SEI, then the IDR picture), 1 other video frame, 2 a 320-byte PCM block.
// Video data is one Annex-B access unit; the writer may overwrite the caller's bytes.
// Returns 1 when done (a PCM block that was only gathered counts as done), 0 when a key frame was
// refused or the AAC encoder gave no output yet, MP4_ERR_PARAM, MP4_ERR_NOMEM, MP4_ERR_WRITE or
// MP4_ERR_FULL (for the last two: end the file; what was written before stays valid).
int MP4_WriteFrame(Mp4Writer* handle, uint8_t* data, int length, int type, uint32_t timestampMs);
// Writes the moov box and closes the file. An end that fails (no room for the index) leaves the
// file unfinished, as it was before the call, and keeps its journal: MP4_RecoverFile can finish it
// once there is room.
int MP4_EndWriting(Mp4Writer* handle);
int MP4_DestroyWriter(Mp4Writer* handle);
int MP4_Write_Realloc(Mp4Writer* handle, int type);
// Asks for a journal at `journalPath` (call before MP4_BeginWriting): while the file is written,
// each sample's place is appended there, so a file whose writer never ended (a crash, a kill, a
// power loss) can be finished with MP4_RecoverFile. Ending the file removes the journal. A journal
// that cannot be created or written only stops the recovery at its last whole record; the file
// itself is written on.
int MP4_SetJournal(Mp4Writer* handle, const char* journalPath);
// The journal's name beside a file that a recording writes.
inline constexpr const char* MP4_JOURNAL_SUFFIX = ".journal";
// Finishes a file whose writer never ended, from its journal: the samples the file holds whole
// (from the first, in order, up to the first the journal or the file lacks) get their moov box,
// anything after them is cut off, and the journal is removed. MP4_OK with the video's length in
// `durationMs` (may be null); MP4_ERR_OPEN when either file cannot be opened, MP4_ERR_FORMAT when
// the journal is not one, or the file is not one this writer began and never ended, MP4_ERR_END
// when the file or the journal holds no whole video sample: these leave both files as they are;
// MP4_ERR_WRITE or MP4_ERR_SEEK when the file cannot be finished (no room for the index): the
// file is left unfinished with what it holds whole, and the journal stays, to try again later.
int MP4_RecoverFile(const char* path, const char* journalPath, uint32_t* durationMs);
// Lowers the size at which the writer stops accepting frames with MP4_ERR_FULL (default: just
// under 4 GiB, where 32-bit offsets end). For callers that want smaller files, and for tests.
int MP4_SetMaxFileSize(Mp4Writer* handle, uint64_t bytes);

// Reader.
struct Mp4Frame {
  int64_t timestamp = 0;    // the track's clock after this sample, ms
  uint8_t* data = nullptr;  // in the reader's buffer, valid until the next read
  uint32_t length = 0;
  uint32_t magic = 0;     // 0x46565848 video, 0x46415848 sound
  uint32_t keyFlag = 0;   // 1 key frame, 0 other video frame, 3 sound
  uint32_t duration = 0;  // ms
};

struct Mp4ReaderInfo {
  int width = 0;
  int height = 0;
  uint32_t durationMs = 0;  // video track duration
  int videoCodec = 0;       // 4 H.264, 5 H.265, 0 no video track
  int videoSampleCount = 0;
  int audioSampleCount = 0;
  int audioSampleRate = 0;  // 0 without sound
  int audioChannels = 0;
};

int MP4_CreateReader(Mp4Reader** handle, const char* path);
int MP4_GetReaderInfo(Mp4Reader* handle, Mp4ReaderInfo* info);
// Video comes out as Annex-B (key frames with the parameter sets in front), sound as ADTS frames.
// MP4_ERR_END after the last sample; MP4_ERR_SKIPPED for a sample the index puts beyond the file
// or that is too large (the next one may follow); MP4_ERR_SEEK when the file no longer holds a
// sample it held when it was opened (cut short meanwhile): nothing further can be read.
int MP4_ReadFrame(Mp4Reader* handle, Mp4Frame* frame);
// Positions at the first key frame whose running time reaches `second` (the last key frame when
// none does).
int MP4_SeekFrame(Mp4Reader* handle, int second);
int MP4_DestroyReader(Mp4Reader* handle);

// Unit-length finders of the writer (exposed for tests): the length of the unit that starts at
// `data` (with its 4-byte start code) up to the next unit of the expected kind; -1 (or 0 for the
// SEI finder) when the unit is not of the kind or no end was found.
int ZO_Get_Vps_Length(const uint8_t* data, int length);
int ZO_Get_Sps_Length(const uint8_t* data, int length, int codec);
int ZO_Get_Pps_Length(const uint8_t* data, int length, int codec);
int ZO_Get_Sei_Length(const uint8_t* data, int length, int codec);
