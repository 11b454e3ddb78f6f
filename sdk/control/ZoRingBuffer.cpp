/*
 * Moves bytes through one heap block of fixed size with two pointers, from which the stored amount
 * is worked out each time; no count is kept. Read, Peek and Skip share readAt, which checks the
 * amount, copies in one or two pieces and hands back the advanced position; they differ in whether
 * they copy and whether they store that position. Write first asks RingBuffer_CanWrite and then
 * copies on the strength of its answer.
 */
#include "sdk/control/ZoRingBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Write below read means the data wraps: with size 10, read at 8 and write at 3, -5 + 10 gives 5
// bytes. Write may rest on `end` itself, so a block filled from its start gives `size`, not 0.
uint32_t stored(const RingBuffer* rb) {
  if (rb->write > rb->read) return uint32_t(rb->write - rb->read);
  if (rb->write < rb->read) return uint32_t(rb->write - rb->read + rb->size);
  return 0;
}

// Copies n bytes from the read position; returns the new read position or null when fewer than n
// are stored. `dst` may be null (skip).
uint8_t* readAt(const RingBuffer* rb, void* dst, uint32_t n) {
  uint8_t* r = rb->read;
  uint8_t* w = rb->write;
  if (r == nullptr || r == w) return nullptr;
  auto* out = static_cast<uint8_t*>(dst);
  if (r < w) {
    if (uint32_t(w - r) < n) return nullptr;
    if (out) std::memcpy(out, r, n);
    return r + n;
  }
  // The stored bytes wrap.
  uint32_t available = uint32_t(w - r + rb->size);
  if (available < n) return nullptr;
  // A read that finishes exactly at the end leaves the position on `end`, not on `start`; the next
  // wrapped read then takes 0 bytes from the tail and the rest from the start.
  if (r + n <= rb->end) {
    if (out) std::memcpy(out, r, n);
    return r + n;
  }
  uint32_t first = uint32_t(rb->end - r);
  uint32_t rest = n - first;
  if (rb->start + rest > w) return nullptr;
  if (out) {
    std::memcpy(out, r, first);
    std::memcpy(out + first, rb->start, rest);
  }
  return rb->start + rest;
}

}  // namespace

int RingBuffer_Create(RingBuffer** out, uint32_t size) {
  if (out == nullptr) return -1;
  *out = nullptr;
  if (size == 0) return -1;
  auto* rb = static_cast<RingBuffer*>(std::malloc(sizeof(RingBuffer)));
  if (rb == nullptr) return -1;
  auto* storage = static_cast<uint8_t*>(std::malloc(size));
  if (storage == nullptr) {
    std::free(rb);
    return -1;
  }
  rb->size = size;
  rb->start = storage;
  rb->end = storage + size;
  rb->read = storage;
  rb->write = storage;
  *out = rb;
  return 0;
}

int RingBuffer_Destroy(RingBuffer* rb) {
  if (rb == nullptr) return -1;
  std::free(rb->start);
  std::free(rb);
  return 0;
}

int RingBuffer_Clear(RingBuffer* rb) {
  if (rb == nullptr) return -1;
  // The positions meet where write stands and do not return to `start`, so a cleared buffer may
  // still refuse a write of the full size.
  if (rb->read != rb->write) {
    std::memset(rb->start, 0, rb->size);
    rb->read = rb->write;
  }
  return 0;
}

int RingBuffer_Read(RingBuffer* rb, void* dst, uint32_t n) {
  if (rb == nullptr || n == 0 || dst == nullptr) return -1;
  uint8_t* next = readAt(rb, dst, n);
  if (next == nullptr) return kRingNoData;
  rb->read = next;
  return 0;
}

int RingBuffer_Peek(const RingBuffer* rb, void* dst, uint32_t n) {
  if (rb == nullptr || n == 0 || dst == nullptr) return -1;
  return readAt(rb, dst, n) == nullptr ? kRingNoData : 0;
}

int RingBuffer_Skip(RingBuffer* rb, uint32_t n) {
  if (rb == nullptr || n == 0) return -1;
  uint8_t* next = readAt(rb, nullptr, n);
  if (next == nullptr) return kRingNoData;
  rb->read = next;
  return 0;
}

bool RingBuffer_CanWrite(const RingBuffer* rb, uint32_t n) {
  if (rb == nullptr || n == 0) return false;
  uint8_t* w = rb->write;
  uint8_t* r = rb->read;
  if (w < r) return uint64_t(r - w) > n;  // write + n < read, strictly
  if (uint64_t(rb->end - w) >= n) return true;
  // With size 10, read at 4 and write at 8, 2 bytes fit the tail and fewer than 4 may follow at
  // the start: 5 are accepted and 6 refused, although RingBuffer_FreeSpace reports 6.
  uint64_t rest = n - uint64_t(rb->end - w);
  return rest < uint64_t(r - rb->start);  // start + rest < read, strictly
}

int RingBuffer_Write(RingBuffer* rb, const void* src, uint32_t n) {
  if (rb == nullptr || n == 0 || src == nullptr) return -1;
  if (!RingBuffer_CanWrite(rb, n)) return kRingNoRoom;
  auto* in = static_cast<const uint8_t*>(src);
  uint8_t* w = rb->write;
  if (w < rb->read || uint32_t(rb->end - w) >= n) {
    std::memcpy(w, in, n);
    rb->write = w + n;
    return 0;
  }
  uint32_t first = uint32_t(rb->end - w);
  uint32_t rest = n - first;
  if (first != 0) std::memcpy(w, in, first);
  std::memcpy(rb->start, in + first, rest);
  rb->write = rb->start + rest;
  return 0;
}

uint32_t RingBuffer_FreeSpace(const RingBuffer* rb) {
  if (rb == nullptr) return uint32_t(-1);
  return rb->size - stored(rb);
}

uint32_t RingBuffer_DataSize(const RingBuffer* rb) {
  if (rb == nullptr) return uint32_t(-1);
  return stored(rb);
}
