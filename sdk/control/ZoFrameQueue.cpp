/*
 * Keeps framed media as back-to-back entries in one byte ring and hands them out in the order they
 * came. The public adds and takes differ only in header size and end in add and take, which hold
 * the mutex while they use the ring handle and the entry count. Nothing in the ring records an
 * entry's start or its header form, so a take finds the next header only because the entry before
 * it was consumed whole. A queue must therefore be written and read with the same form.
 */
#include "sdk/control/ZoFrameQueue.h"

#include <cstring>

namespace {

uint32_t getU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

}  // namespace

// A size of zero or less creates no ring, which leaves the queue in the state removeAll produces.
ZoFrameQueue::ZoFrameQueue(int32_t size) : buffer_size_(size) {
  if (size > 0) RingBuffer_Create(&ring_buffer_video_handle_, uint32_t(size));
}

ZoFrameQueue::~ZoFrameQueue() { RingBuffer_Destroy(ring_buffer_video_handle_); }

int ZoFrameQueue::addCtrl(const uint8_t* frame, int32_t length) { return add(frame, length, kHeaderSize); }

int ZoFrameQueue::addCtrl_New(const uint8_t* frame, int32_t length) {
  return add(frame, length, kHeaderSizeNew);
}

int ZoFrameQueue::getLast(void* header, uint8_t* buffer, int32_t* length, int32_t capacity) {
  return take(header, buffer, length, capacity, kHeaderSize);
}

int ZoFrameQueue::getLast_New(void* header, uint8_t* buffer, int32_t* length, int32_t capacity) {
  return take(header, buffer, length, capacity, kHeaderSizeNew);
}

int ZoFrameQueue::add(const uint8_t* frame, int32_t length, int headerSize) {
  uint8_t marker[kHeaderSizeNew] = {};
  const uint8_t* src = frame;
  uint32_t n = 0;
  // A marker code passed as the length has to be caught first, or 0x46000000 would be handled as a
  // huge frame. Both leading words get the code, so a later take also reports it in *length.
  if (isMarker(uint32_t(length))) {
    putU32(marker, uint32_t(length));
    putU32(marker + 4, uint32_t(length));
    src = marker;
    n = uint32_t(headerSize);
  } else {
    if (length < headerSize) return 0;  // not a frame: ignored
    if (frame == nullptr) return -1;
    uint32_t magic = getU32(frame);
    // A marker's length word is stored as it came but counts as no payload, matching take, which
    // reads nothing after a marker.
    uint32_t payload = isMarker(magic) ? 0 : getU32(frame + 4);
    // The entry is exactly header + the payload its header announces, so that the consumer's
    // take stays on entry boundaries; a header announcing more than was given is refused.
    if (uint64_t(payload) > uint64_t(length) - uint64_t(headerSize)) return -1;
    // With a 16-byte header, length 1020 and an announced payload of 1000, 1016 bytes are stored
    // and the last 4 are left out.
    n = uint32_t(headerSize) + payload;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  RingBuffer* rb = ring_buffer_video_handle_;
  if (rb == nullptr) return -1;
  if (RingBuffer_Write(rb, src, n) != 0) return -1;
  ++buffer_num_;
  return 0;
}

int ZoFrameQueue::take(void* header, uint8_t* buffer, int32_t* length, int32_t capacity, int headerSize) {
  if (header == nullptr) return -1;
  std::lock_guard<std::mutex> guard(mutex_);
  RingBuffer* rb = ring_buffer_video_handle_;
  if (rb == nullptr) return -1;
  uint8_t head[kHeaderSizeNew];
  if (RingBuffer_Read(rb, head, uint32_t(headerSize)) != 0) return -1;
  std::memcpy(header, head, size_t(headerSize));
  uint32_t magic = getU32(head);
  uint32_t payload = getU32(head + 4);
  if (buffer_num_ > 0) --buffer_num_;
  if (length) *length = int32_t(payload);
  if (isMarker(magic) || payload == 0) return 0;
  if (buffer == nullptr || capacity < 0 || payload > uint32_t(capacity)) {
    // Skipping the payload puts the next take on a header; if that fails the entry boundary is
    // lost, so everything is discarded.
    if (RingBuffer_Skip(rb, payload) != 0) {
      RingBuffer_Clear(rb), buffer_num_ = 0;
      return -1;
    }
    return kDropped;
  }
  if (RingBuffer_Read(rb, buffer, payload) != 0) {
    // Cannot happen while adds store whole entries; never leave a torn entry behind.
    RingBuffer_Clear(rb), buffer_num_ = 0;
    return -1;
  }
  return 0;
}

bool ZoFrameQueue::isEmpty() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return ring_buffer_video_handle_ == nullptr || RingBuffer_DataSize(ring_buffer_video_handle_) == 0;
}

int ZoFrameQueue::getNum() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return buffer_num_;
}

int ZoFrameQueue::getSize() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return ring_buffer_video_handle_ ? int(RingBuffer_FreeSpace(ring_buffer_video_handle_)) : 0;
}

void ZoFrameQueue::Enpty() {
  std::lock_guard<std::mutex> guard(mutex_);
  RingBuffer_Clear(ring_buffer_video_handle_);
  buffer_num_ = 0;
}

void ZoFrameQueue::removeAll() {
  std::lock_guard<std::mutex> guard(mutex_);
  buffer_num_ = 0;
  RingBuffer_Destroy(ring_buffer_video_handle_);
  // Later calls test for this null under the same lock and so never reach the released ring.
  ring_buffer_video_handle_ = nullptr;
}
