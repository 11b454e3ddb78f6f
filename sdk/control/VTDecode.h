// Unit-at-a-time decoder with the interface of the hardware decoder on other platforms, over
// libavcodec here: it keeps the parameter sets, opens the decoder at the first key picture and
// returns each decoded picture as a planar 4:2:0 pixel buffer (planes: luma, Cb, Cr).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// A decoded picture: plane 0 luma (width x height), plane 1 Cb and plane 2 Cr
// ((width+1)/2 x (height+1)/2), each with rows `stride[i]` bytes apart.
struct VTPixelBuffer {
  int width = 0;
  int height = 0;
  int stride[3] = {0, 0, 0};
  std::vector<uint8_t> plane[3];
};
using VTPixelBufferRef = std::shared_ptr<VTPixelBuffer>;

// Copies a pixel buffer into a decoded picture of width x height (luma, Cr, Cb) in `out`, which
// holds at least width*height*3/2 bytes. Parts outside the pixel buffer are left as they were.
// Returns 0, or -1 for bad arguments.
int VTCopyToDecodedPicture(const VTPixelBuffer& pb, uint8_t* out, int width, int height);

struct VTDecodeState;

class VTDecode {
 public:
  VTDecode();
  ~VTDecode();
  VTDecode(const VTDecode&) = delete;
  VTDecode& operator=(const VTDecode&) = delete;

  // Empty decoder, no parameter sets, no session.
  void initWith();

  // One NAL unit that begins with 00 00 00 01; size includes those 4 bytes; type 5 is H.265,
  // anything else H.264. Overwrites the start code with the big-endian length (size - 4).
  // Returns a picture, or nullptr (parameter set stored, no session yet, decode failure).
  VTPixelBufferRef decodeData(uint8_t* data, long size, int type);

  // Opens the decoder from the stored parameter sets ("264" or "265"). true also when no session
  // could be made (as the hardware path does); a session once made stays until clearVTDeocder.
  bool initVTDecoder(const char* codec);

  // Decodes one unit with a 4-byte big-endian length prefix.
  VTPixelBufferRef decodeWithLength(long length, const uint8_t* data);

  // Index of the 01 byte of the first 00 00 00 01 whose 01 lies in [start, end); end when none.
  static int FindHead(const uint8_t* data, int start, int end);

  // Drops the session and the stored parameter sets.
  void clearVTDeocder();

  // Stored parameter sets (bytes after the 4-byte prefix), for tests and diagnostics.
  const std::vector<uint8_t>& vps() const;
  const std::vector<uint8_t>& sps() const;
  const std::vector<uint8_t>& pps() const;
  bool hasSession() const;

 private:
  mutable std::mutex lock_;  // guards everything below, held for each whole call
  std::unique_ptr<VTDecodeState> st_;
};
