// Tags of requests whose replies must be matched to them. A device answers every request once
// and in the order the requests came, but a reply names only its command id: the oldest tag in
// flight for that id belongs to the next reply of it. Not locked: its owner guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>

class ZoReplyTags {
 public:
  // Requests of one id remembered at most: a device that stops answering an id does not grow the
  // notes without end (the oldest are forgotten first).
  static constexpr size_t kMaxInFlight = 64;

  void sent(int command, uint32_t tag) {
    std::deque<uint32_t>& q = inFlight_[command];
    if (q.size() >= kMaxInFlight) q.pop_front();
    q.push_back(tag);
  }
  // The tag of the oldest request of `command` in flight, which the reply at hand answers; 0 when
  // none is noted (a reply nobody here waits for).
  uint32_t answered(int command) {
    auto it = inFlight_.find(command);
    if (it == inFlight_.end() || it->second.empty()) return 0;
    uint32_t tag = it->second.front();
    it->second.pop_front();
    return tag;
  }
  // Replies of an ended session never come.
  void clear() { inFlight_.clear(); }

 private:
  std::map<int, std::deque<uint32_t>> inFlight_;
};
