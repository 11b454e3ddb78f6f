/*
 * Keeps each command as an 8-byte head and its payload, back to back in one byte ring. Nothing but
 * the length in the head marks where the next entry begins, so addCtrl and getLast must move whole
 * entries, and each holds the mutex across both of its ring accesses.
 */
#include "sdk/control/ZoCommandQueue.h"

#include <cstring>

namespace {

// Bytes are placed lowest first by shifting, so the result does not depend on the host: 0x1011
// becomes 11 10 00 00. The unsigned copy keeps the shifts well defined for negative values.
void putI32(uint8_t* p, int32_t v) {
  auto u = uint32_t(v);
  p[0] = uint8_t(u), p[1] = uint8_t(u >> 8), p[2] = uint8_t(u >> 16), p[3] = uint8_t(u >> 24);
}

int32_t getI32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

ZoCommandQueue::ZoCommandQueue() { RingBuffer_Create(&ring_buffer_handle_, kRingSize); }

ZoCommandQueue::~ZoCommandQueue() { RingBuffer_Destroy(ring_buffer_handle_); }

int ZoCommandQueue::addCtrl(int32_t command, const uint8_t* payload, int32_t length) {
  if (length < 0 || (length > 0 && payload == nullptr)) return -1;
  uint8_t head[kEntryHead];
  putI32(head, length);
  putI32(head + 4, command);
  std::lock_guard<std::mutex> guard(mutex_);
  RingBuffer* rb = ring_buffer_handle_;
  if (rb == nullptr) return -1;
  // The whole entry must fit before anything is written: check the head and the payload as two
  // consecutive writes would see them.
  uint64_t total = uint64_t(kEntryHead) + uint64_t(length);
  if (RingBuffer_FreeSpace(rb) < total || !RingBuffer_CanWrite(rb, kEntryHead)) return -1;
  // Restoring this copy undoes the head write; a head left alone would make getLast take the next
  // entry's bytes as its payload.
  RingBuffer saved = *rb;
  RingBuffer_Write(rb, head, kEntryHead);
  if (length > 0 && RingBuffer_Write(rb, payload, uint32_t(length)) != 0) {
    *rb = saved;  // the payload did not fit after the head: take the head back
    return -1;
  }
  return 0;
}

int ZoCommandQueue::getLast(int32_t* command, uint8_t* buffer, int32_t* length, int32_t capacity) {
  if (buffer == nullptr) return -1;
  std::lock_guard<std::mutex> guard(mutex_);
  RingBuffer* rb = ring_buffer_handle_;
  if (rb == nullptr) return -1;
  uint8_t head[kEntryHead];
  if (RingBuffer_Read(rb, head, kEntryHead) != 0) return -1;
  int32_t n = getI32(head);
  if (command) *command = getI32(head + 4);
  if (length) *length = n;
  // A head without payload is already fully taken here, and buffer stays untouched.
  if (n <= 0) return 0;
  if (n > capacity) {
    // The head is gone by now, so the payload must go too, or the next call would read its first 8
    // bytes as a head.
    RingBuffer_Skip(rb, uint32_t(n));
    return kDropped;
  }
  if (RingBuffer_Read(rb, buffer, uint32_t(n)) != 0) {
    // Cannot happen while adds store whole entries; never leave a torn entry behind.
    RingBuffer_Clear(rb);
    return -1;
  }
  return 0;
}

bool ZoCommandQueue::isEmpty() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return ring_buffer_handle_ == nullptr || RingBuffer_DataSize(ring_buffer_handle_) == 0;
}

void ZoCommandQueue::Enpty() {
  std::lock_guard<std::mutex> guard(mutex_);
  RingBuffer_Clear(ring_buffer_handle_);
}

void ZoCommandQueue::removeAll() {
  std::lock_guard<std::mutex> guard(mutex_);
  RingBuffer_Destroy(ring_buffer_handle_);
  ring_buffer_handle_ = nullptr;
}

uint32_t ZoCommandQueue::dataSize() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return ring_buffer_handle_ ? RingBuffer_DataSize(ring_buffer_handle_) : 0;
}
