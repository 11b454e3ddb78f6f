// The device's capability bitmap (the 0xF005 reply) and the SDK's table of command ids that
// indexes it: bit k of byte j stands for the id at table index 8 j + k.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kZoCommandIdCount = 227;
constexpr size_t kZoCapabilityBytes = 256;
// Older devices answer with the bitmap's first 32 bytes only.
constexpr size_t kZoCapabilityShortBytes = 32;
// The table's position of `commandId`, or -1 when the table does not hold it.
int ZoCommandId_Index(int32_t commandId);
int32_t ZoCommandId_At(int index);

class ZoCommandFunction {
 public:
  // `bitmap` holds kZoCapabilityBytes bytes.
  explicit ZoCommandFunction(const uint8_t* bitmap);
  void setFunction(const uint8_t* bitmap);
  // True when the id is in the table and its bit is set.
  bool getCmdFunction(int32_t commandId) const;
  const uint8_t* bitmap() const { return s32Function_; }

 private:
  uint8_t s32Function_[kZoCapabilityBytes];
};

// "%02X " per byte, for debug logs.
std::string zoHexString(const uint8_t* data, size_t size);
