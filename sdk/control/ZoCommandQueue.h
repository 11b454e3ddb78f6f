// Pending IO-control commands, oldest first, in a 32768-byte ring. Entry: i32 payload length,
// i32 command id, payload. Several threads add (any caller of sendIOCtrl), one takes; the queue
// has its own lock.
#pragma once

#include <cstdint>
#include <mutex>

#include "sdk/control/ZoRingBuffer.h"

class ZoCommandQueue {
 public:
  // 32 KiB holds several maximal (10240-byte) commands; a caller that outruns the send thread by
  // more than that gets -1 rather than unbounded memory.
  static constexpr uint32_t kRingSize = 32768;
  static constexpr int kEntryHead = 8;
  // getLast: the oldest entry was larger than the caller's buffer and has been dropped.
  static constexpr int kDropped = -2;

  ZoCommandQueue();
  ~ZoCommandQueue();
  ZoCommandQueue(const ZoCommandQueue&) = delete;
  ZoCommandQueue& operator=(const ZoCommandQueue&) = delete;

  // 0 stored; -1 refused (no room for the whole entry, negative length, missing payload, no ring).
  // An entry is stored complete or not at all. A zero-length payload stores the head only.
  int addCtrl(int32_t command, const uint8_t* payload, int32_t length);
  // Takes the oldest entry into `buffer` (capacity bytes): 0 taken (command and length set);
  // -1 when buffer is null or nothing is stored; kDropped when the payload is larger than
  // capacity (the entry is discarded, command and length still set so the caller can log it).
  int getLast(int32_t* command, uint8_t* buffer, int32_t* length, int32_t capacity);
  bool isEmpty() const;
  // Discards every entry.
  void Enpty();
  // Releases the ring; later adds and takes return -1.
  void removeAll();
  // Bytes stored (entry heads included).
  uint32_t dataSize() const;

 private:
  mutable std::mutex mutex_;  // guards ring_buffer_handle_ and its contents
  RingBuffer* ring_buffer_handle_ = nullptr;
};
