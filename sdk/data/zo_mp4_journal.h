// The journal of an MP4 file being written: the writer keeps its sample tables in memory and
// writes the moov box only at the end, so a file whose writer never ended (a crash, a kill, a
// power loss) cannot be played. Beside the file the writer appends, once, what the moov box needs
// besides the tables (parameter sets, picture size, sound rate), and a small record for every
// sample it has put in mdat; with it such a file can be finished later (MP4_RecoverFile).
//
// Layout: "ZOMJ", version (u32), then records: kind (u8), body length (u32), body, and a check
// (u32, FNV-1a over kind, length and body). Numbers are big-endian. A record is only appended once
// its sample is in the file, so the journal never names bytes the file lacks, except after a power
// loss, which the reader's checks against the file catch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zo::mp4 {

struct JournalParams {
  uint32_t codec = 0;  // 4 H.264, 5 H.265
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t creationTime = 0;  // seconds since 1904
  std::vector<uint8_t> vps, sps, pps;
  std::vector<std::vector<uint8_t>> seis;
};

struct JournalSound {
  uint32_t sampleRate = 0;
  uint32_t creationTime = 0;
};

struct JournalSample {
  bool video = true;
  bool key = false;
  uint32_t offset = 0;  // from the file's start
  uint32_t size = 0;
  uint32_t duration = 0;  // ms
};

std::vector<uint8_t> journalHeader();
std::vector<uint8_t> journalRecord(const JournalParams& params);
std::vector<uint8_t> journalRecord(const JournalSound& sound);
std::vector<uint8_t> journalRecord(const JournalSample& sample);

struct JournalContents {
  bool header = false;  // the file starts with a journal header of a version this reader knows
  bool hasParams = false, hasSound = false;
  JournalParams params;  // the first parameters record
  JournalSound sound;    // the first sound record
  std::vector<JournalSample> samples;
  size_t usedBytes = 0;  // the header and the whole records read
};

// Reads the records in order and stops at the first one that is cut short, fails its check, is
// of an unknown kind or holds fields out of their bounds: what follows it cannot be trusted.
// Samples before the first parameters record, and sound samples before the first sound record,
// end the reading too.
JournalContents readJournal(const uint8_t* data, size_t size);

}  // namespace zo::mp4
