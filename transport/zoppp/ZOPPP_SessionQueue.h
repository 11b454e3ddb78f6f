// The stack's list of open sessions with their SessionInfo: refuses a second session to the same
// peer address and lets the LAN listener ignore searches from peers that already have one.
#pragma once

#include <list>
#include <mutex>

#include "transport/zoppp/ZOPPP_API.h"

namespace zo::p2p {

class SessionQueue {
 public:
  explicit SessionQueue(uint32_t capacity) : capacity_(capacity) {}
  // New count; 0 when full; -1 when another session (other key) holds the same remote address.
  int add(int handle, const SessionInfo& info);
  // 0 when a session with a key other than `key` holds addr (key -1: any session), else -1.
  int find(int key, const sockaddr_in& addr);
  int removeSession(int handle);  // 0 removed, -1 absent
  void clean();
  uint32_t count();

 private:
  struct Node {
    int handle;
    SessionInfo info;
  };
  static bool sameRemote(const SessionInfo& info, const sockaddr_in& addr);

  uint32_t capacity_;
  std::mutex mu_;  // guards nodes_ and capacity_
  std::list<Node> nodes_;
};

}  // namespace zo::p2p
