// Media frames, oldest first, in a byte ring of fixed size. An entry is a frame header (16-byte
// form via addCtrl/getLast, 36-byte form via addCtrl_New/getLast_New; both start with u32 magic
// and u32 payload length, little-endian) followed by its payload. Marker entries (magic 0x46000000,
// 0x46000001, 0x46000002) are header only. The queue has its own lock: the recording queue has two
// producers, and Enpty/removeAll come from other threads than the consumer.
#pragma once

#include <cstdint>
#include <mutex>

#include "sdk/control/ZoRingBuffer.h"

class ZoFrameQueue {
 public:
  static constexpr int kHeaderSize = 16;     // ZoFrameHeader
  static constexpr int kHeaderSizeNew = 36;  // ZoFrameHeaderNew
  static constexpr uint32_t kMarkerFirst = 0x46000000;
  static constexpr uint32_t kMarkerLast = 0x46000002;
  // getLast: the oldest entry's payload was larger than the caller's buffer; it was dropped.
  static constexpr int kDropped = -2;

  static bool isMarker(uint32_t magic) { return magic >= kMarkerFirst && magic <= kMarkerLast; }

  explicit ZoFrameQueue(int32_t size);
  ~ZoFrameQueue();
  ZoFrameQueue(const ZoFrameQueue&) = delete;
  ZoFrameQueue& operator=(const ZoFrameQueue&) = delete;

  // Stores one frame of `length` bytes (header + payload): 0 stored or ignored (shorter than a
  // header), -1 refused (no room, or the header's payload length exceeds the bytes given).
  // A length of 0x46000000..0x46000002 stores a header-only marker {marker, marker, 0, ...}
  // (frame may then be null). A header whose magic is a marker is stored without payload.
  int addCtrl(const uint8_t* frame, int32_t length);
  int addCtrl_New(const uint8_t* frame, int32_t length);
  // Takes the oldest entry: copies its header to `header` (16 or 36 bytes), its payload to
  // `buffer` (capacity bytes), sets *length to the header's payload length and returns 0.
  // -1 when no whole header is stored (nothing changed); kDropped when the payload is larger than
  // capacity (entry discarded, header and length still set).
  int getLast(void* header, uint8_t* buffer, int32_t* length, int32_t capacity);
  int getLast_New(void* header, uint8_t* buffer, int32_t* length, int32_t capacity);

  bool isEmpty() const;
  int getNum() const;                            // entries stored
  int getSize() const;                           // free bytes
  int capacity() const { return buffer_size_; }  // ring size given at creation
  void Enpty();                                  // discards every entry
  void removeAll();                              // releases the ring; later adds and takes return -1

 private:
  int add(const uint8_t* frame, int32_t length, int headerSize);
  int take(void* header, uint8_t* buffer, int32_t* length, int32_t capacity, int headerSize);

  mutable std::mutex mutex_;  // guards ring_buffer_video_handle_ and buffer_num_
  RingBuffer* ring_buffer_video_handle_ = nullptr;
  int32_t buffer_size_ = 0;
  int32_t buffer_num_ = 0;
};
