// A byte ring buffer with exact accept/refuse rules; no lock of its own (the queues lock it).
// Positions: read == write means empty; a write never makes write catch up with read from behind,
// so equal positions are never "full"; a buffer written from start to end holds `size` bytes.
// Results: 0 done, kRingNoData (17) fewer bytes stored than asked, kRingNoRoom (18) no room,
// -1 bad argument or missing buffer. Nothing is ever transferred partly.
#pragma once

#include <cstdint>

struct RingBuffer {
  uint32_t size;   // capacity in bytes
  uint8_t* start;  // first byte of the storage
  uint8_t* end;    // start + size
  uint8_t* read;   // next byte to read
  uint8_t* write;  // next byte to write
};

constexpr int kRingNoData = 17;
constexpr int kRingNoRoom = 18;

// 0, or -1 for size 0 or when memory runs out (nothing left allocated; *out stays null).
int RingBuffer_Create(RingBuffer** out, uint32_t size);
int RingBuffer_Destroy(RingBuffer* rb);
// Empties the buffer (zeroing its storage when it held data).
int RingBuffer_Clear(RingBuffer* rb);
int RingBuffer_Read(RingBuffer* rb, void* dst, uint32_t n);
int RingBuffer_Write(RingBuffer* rb, const void* src, uint32_t n);
// Copies n bytes from the read position without taking them; same results as RingBuffer_Read.
int RingBuffer_Peek(const RingBuffer* rb, void* dst, uint32_t n);
// Takes n bytes without copying them; same results as RingBuffer_Read.
int RingBuffer_Skip(RingBuffer* rb, uint32_t n);
// size - stored bytes; UINT32_MAX (-1) for none.
uint32_t RingBuffer_FreeSpace(const RingBuffer* rb);
// Stored bytes; UINT32_MAX (-1) for none.
uint32_t RingBuffer_DataSize(const RingBuffer* rb);
// True when a write of n bytes would be accepted.
bool RingBuffer_CanWrite(const RingBuffer* rb, uint32_t n);
