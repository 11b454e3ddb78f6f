/*
 * Searches one list linearly under the mutex, so that no two entries with different session keys
 * share a remote IPv4 address and port.
 */
#include "transport/zoppp/ZOPPP_SessionQueue.h"

#include <cstring>

#include "transport/zoppp/ZO_Global.h"

namespace zo::p2p {

bool SessionQueue::sameRemote(const SessionInfo& info, const sockaddr_in& addr) {
  return info.RemoteAddr.sin_addr.s_addr == addr.sin_addr.s_addr && info.RemoteAddr.sin_port == addr.sin_port;
}

// The address conflict is tested before the capacity, so a clash gives -1 even when the list is
// full. An entry with the same key is no conflict.
int SessionQueue::add(int handle, const SessionInfo& info) {
  std::lock_guard lock(mu_);
  for (auto& n : nodes_)
    if (n.info.Skt != info.Skt && sameRemote(n.info, info.RemoteAddr)) return -1;
  if (nodes_.size() >= capacity_) return 0;
  nodes_.push_back(Node{handle, info});
  return static_cast<int>(nodes_.size());
}

int SessionQueue::find(int key, const sockaddr_in& addr) {
  std::lock_guard lock(mu_);
  for (auto& n : nodes_)
    if ((key == -1 || n.info.Skt != key) && sameRemote(n.info, addr)) return 0;
  return -1;
}

int SessionQueue::removeSession(int handle) {
  std::lock_guard lock(mu_);
  for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
    if (it->handle == handle) {
      ZO_LOG("[%s][%4d],%s:session[%d] will be cleaned-------\n", handle);
      nodes_.erase(it);
      return 0;
    }
  }
  return -1;
}

void SessionQueue::clean() {
  std::lock_guard lock(mu_);
  nodes_.clear();
  // With a capacity of zero, every later add finds the list full and returns 0.
  capacity_ = 0;
}

uint32_t SessionQueue::count() {
  std::lock_guard lock(mu_);
  return static_cast<uint32_t>(nodes_.size());
}

}  // namespace zo::p2p
