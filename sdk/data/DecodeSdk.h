// Software video decoder: one H.264 or H.265 access unit at a time, straight into the caller's
// buffer in the decoded-picture layout (YV12: W*H luma, then (W/2)*(H/2) Cr, then (W/2)*(H/2) Cb),
// or kept in the decoder and read from its planes.
#pragma once

#include <cstdint>

// Stream type numbers used by the owners of a decoder.
inline constexpr int ZO_STREAM_H264 = 4;
inline constexpr int ZO_STREAM_H265 = 5;

// Largest width or height `Decode` accepts, in pixels.
inline constexpr int ZO_DECODE_MAX_SIDE = 5000;

// Results of `Decode` besides 0 (picture written) and negative library codes from opening.
inline constexpr int ZO_DECODE_ERR = -1;         // bad argument or decode error
inline constexpr int ZO_DECODE_TOO_LARGE = -2;   // decoded picture wider or taller than declared
inline constexpr int ZO_DECODE_NO_PICTURE = -3;  // unit taken; its picture is held back (reordering)
inline constexpr int ZO_DECODE_BAD_SIZE = -101;  // declared size above ZO_DECODE_MAX_SIDE

struct DecoderHandle;

// Type 4 makes an H.264 decoder, every other type an HEVC decoder. 0 and *handle set, or -1.
int InitDecoder(DecoderHandle** handle, int type);

// Decodes one access unit (Annex-B, with its start codes). On a size change (and on the first
// call) the decoder is reopened at width x height. Writes width*height*3/2 bytes into `out`
// (capacity at least that). A decoded picture smaller than declared is copied into the top-left
// corner and the rest of the declared picture is black.
int Decode(DecoderHandle* handle, const uint8_t* data, int size, int width, int height, uint8_t* out,
           int outCapacity);

// Decodes like `Decode`, but leaves the picture in the decoder instead of copying it out: 0 with
// `planes` pointing at its luma, Cb and Cr (rows `stride` bytes apart), valid until the next decode
// on the handle (DecodeCopyKept from another thread meanwhile leaves them valid). The picture is kept until a
// later one replaces it or the handle goes, and `DecodeCopyKept` copies it out. Other results as `Decode`; on
// any of them the kept picture stays.
struct ZoDecodedPlanes {
  const uint8_t* plane[3] = {nullptr, nullptr, nullptr};
  int stride[3] = {0, 0, 0};
  int width = 0;
  int height = 0;
};
int DecodeKeep(DecoderHandle* handle, const uint8_t* data, int size, int width, int height,
               ZoDecodedPlanes* planes);

// Writes the kept picture into `out` as `Decode` writes a picture at width x height; 0, or
// ZO_DECODE_ERR when no picture is kept (or bad arguments), ZO_DECODE_TOO_LARGE when it is larger.
int DecodeCopyKept(DecoderHandle* handle, int width, int height, uint8_t* out, int outCapacity);

// At the end of a stream: hands out one picture still held by the decoder (streams with
// reordering hold a few). 0 when one was written, -1 when none is left. Decoding can go on
// only after the size changes or the handle is made again.
int DecodeDrain(DecoderHandle* handle, int width, int height, uint8_t* out, int outCapacity);

// The size of the last picture the decoder produced (also when `Decode` refused it with -2);
// 0 and sizes set, or -1 before any picture.
int DecodeLastPictureSize(DecoderHandle* handle, int* width, int* height);

// Frees the decoder and the handle; a null handle is ignored.
void UninitDecoder(DecoderHandle* handle);
