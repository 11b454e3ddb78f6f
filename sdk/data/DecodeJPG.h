// Picture utilities: decoded picture (YV12: luma, Cr, Cb) to packed RGB24 at any size, scaling of
// decoded pictures, JPEG files to decoded pictures, and RGB24 to JPEG bytes for snapshots.
// Every returned buffer is allocated with malloc; the caller frees it with free(). Source pictures
// must have even sizes (their chroma planes are (w/2) x (h/2)); others are refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Packed RGB24 (rows of ow*3 bytes, top row first) of the picture scaled to ow x oh (bicubic).
// nullptr for a null picture, a size that is not positive or no memory; all zero (black) when no
// scaler could be made.
uint8_t* sws_scaleYUVToRGB24(const uint8_t* yuv, int w, int h, int ow, int oh);

// New decoded picture of ow x oh (bicubic), or nullptr on bad arguments.
uint8_t* sws_scaleYUV(const uint8_t* yuv, int w, int h, int ow, int oh);

struct YuvScalerHandle;
// 1 and *handle set, or -1 when a size is not positive (or no memory).
int InitSws_ScaleYUV(YuvScalerHandle** handle, int w, int h, int ow, int oh);
// New decoded picture of ow x oh made with the handle's scaler; nullptr when the sizes differ
// from the handle's or on bad arguments.
uint8_t* DoSws_scaleYUV(YuvScalerHandle* handle, const uint8_t* yuv, int w, int h, int ow, int oh);
void UninitSws_ScaleYUV(YuvScalerHandle* handle);

// Packed RGB24 of ow x oh made with libyuv (scaling without filtering, then conversion).
uint8_t* libyuv_YUVToRGB24(const uint8_t* yuv, int w, int h, int ow, int oh);

struct JPGDecoderHandle;
// 0 and *handle set, or -1.
int InitJPGDecoder(JPGDecoderHandle** handle);
// The file's picture as a decoded picture of *width x *height, *size = width*height*3/2 bytes;
// nullptr when the file cannot be opened or decoded.
uint8_t* JPGDecode(JPGDecoderHandle* handle, const char* path, int* width, int* height, int* size);
void UninitJPGDecoder(JPGDecoderHandle* handle);

// JPEG bytes of a packed RGB24 picture (FFmpeg's MJPEG encoder; quality 2 best .. 31 worst).
// Empty on failure.
std::vector<uint8_t> ZoEncodeJPEG(const uint8_t* rgb24, int width, int height, int quality = 3);
// Writes them to a file; true on success (a partly written file is removed).
bool ZoWriteJPEG(const std::string& path, const uint8_t* rgb24, int width, int height, int quality = 3);
