// Differential fuzzing of the ring buffer and command queue: a script of writes, reads, peeks,
// skips and clears is run against the ring and against a plain deque; every result and every byte
// must agree, and nothing may touch memory outside the storage.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "sdk/control/ZoCommandQueue.h"
#include "sdk/control/ZoRingBuffer.h"

// Takes the first byte as the ring's size (1 to 64), then each following pair as an operation and
// a length n below 80; an odd last byte is ignored. One running counter fills both rings' and
// commands' payloads, so a misplaced byte shows up as a mismatch. The ring's data size is compared
// with its model after each step, whichever of the two queues the step used.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t ringSize = 1 + data[0] % 64;
  RingBuffer* rb = nullptr;
  if (RingBuffer_Create(&rb, ringSize) != 0) std::abort();
  std::deque<uint8_t> model;
  ZoCommandQueue commands;
  std::deque<std::vector<uint8_t>> commandModel;
  uint8_t counter = 0;
  std::vector<uint8_t> buf(200);

  for (size_t i = 1; i + 1 < size; i += 2) {
    uint8_t op = data[i] % 6;
    uint32_t n = data[i + 1] % 80;
    switch (op) {
      case 0: {  // write
        std::vector<uint8_t> in(n);
        for (auto& b : in) b = counter++;
        // A write may fill the stretch up to the storage's end exactly; otherwise n must be
        // strictly below the free space.
        bool beforeEnd = rb->write >= rb->read && uint32_t(rb->end - rb->write) >= n;
        bool fits = n > 0 && (beforeEnd || n < RingBuffer_FreeSpace(rb));
        // An empty vector's data() may be null, so a valid pointer goes in and n == 0 alone must
        // give -1.
        int rc = RingBuffer_Write(rb, n ? in.data() : buf.data(), n);
        if (n == 0 ? rc != -1 : rc != (fits ? 0 : kRingNoRoom)) std::abort();
        if (rc == 0) model.insert(model.end(), in.begin(), in.end());
        break;
      }
      case 1:
      case 2: {  // read or peek
        int rc = op == 1 ? RingBuffer_Read(rb, buf.data(), n) : RingBuffer_Peek(rb, buf.data(), n);
        // All or nothing: with 3 bytes held, asking for 4 must give kRingNoData.
        int expect = n == 0 ? -1 : model.size() < n ? kRingNoData : 0;
        if (rc != expect) std::abort();
        if (rc == 0) {
          for (uint32_t k = 0; k < n; ++k)
            if (buf[k] != model[k]) std::abort();
          if (op == 1) model.erase(model.begin(), model.begin() + n);
        }
        break;
      }
      case 3:
        RingBuffer_Clear(rb);
        model.clear();
        break;
      case 4: {  // command queue add
        std::vector<uint8_t> payload(size_t(n) * 250);
        for (auto& b : payload) b = counter++;
        int rc = commands.addCtrl(int32_t(n), payload.data(), int32_t(payload.size()));
        // A refused command is not modelled, so both queues stay in step.
        if (rc == 0) commandModel.push_back(payload);
        break;
      }
      case 5: {  // command queue take with a capacity
        std::vector<uint8_t> out(size_t(n) * 200);
        int32_t cmd = -1, len = -1;
        int rc = commands.getLast(&cmd, out.data() ? out.data() : buf.data(), &len, int32_t(out.size()));
        if (commandModel.empty()) {
          if (rc != -1) std::abort();
          break;
        }
        // Despite its name, getLast must hand out the oldest command.
        const auto& expect = commandModel.front();
        if (len != int32_t(expect.size())) std::abort();
        if (rc == 0) {
          if (expect.size() > out.size()) std::abort();
          if (!expect.empty() && std::memcmp(out.data(), expect.data(), expect.size()) != 0) std::abort();
        } else if (rc != ZoCommandQueue::kDropped || expect.size() <= out.size()) {
          std::abort();
        }
        // A dropped command leaves the queue too.
        commandModel.pop_front();
        break;
      }
    }
    if (RingBuffer_DataSize(rb) != model.size()) std::abort();
  }
  RingBuffer_Destroy(rb);
  return 0;
}
