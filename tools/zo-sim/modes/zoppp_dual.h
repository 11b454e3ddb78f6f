// A dual-stack UDP socket for the simulated peers of the native stack. The peers and the wire
// know IPv4 forms only, so every source is handed out in its IPv4 form: an IPv4 peer's own
// address, an IPv6 peer's last four bytes (its address under a NAT64 prefix). The IPv6 address
// behind such a form is remembered, so an answer to the form reaches the IPv6 peer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>

#include "transport/zoppp/ZOPPP_Protocol.h"
#include "transport/zoppp/ZO_Socket.h"

namespace zo::sim {

class DualSocket {
 public:
  // Binds ADDR:port: an IPv6 text binds that address, "0.0.0.0" every address of both families,
  // another IPv4 text that IPv4 address only. False (with errno) on failure.
  bool open(const std::string& bind, uint16_t port, int bufBytes = 0) {
    fd_ = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    int off = 0, on = 1;
    setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bufBytes > 0) {
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bufBytes, sizeof bufBytes);
      setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bufBytes, sizeof bufBytes);
    }
    sockaddr_in6 self{};
    self.sin6_family = AF_INET6;
    self.sin6_port = htons(port);
    if (bind.find(':') != std::string::npos) {
      if (inet_pton(AF_INET6, bind.c_str(), &self.sin6_addr) != 1) return false;
    } else if (bind != "0.0.0.0") {
      if (inet_pton(AF_INET6, ("::ffff:" + bind).c_str(), &self.sin6_addr) != 1) return false;
    }
    return ::bind(fd_, reinterpret_cast<sockaddr*>(&self), sizeof self) == 0;
  }
  ~DualSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

  // One datagram (waiting up to timeoutMs) with the IPv4 form of its source; bytes or <= 0.
  int recv(uint8_t* buf, size_t size, sockaddr_in* from, int timeoutMs) {
    sockaddr_in6 src{};
    socklen_t len = sizeof src;
    int n = p2p::Udp_PktRecv(buf, size, fd_, reinterpret_cast<sockaddr*>(&src), &len, timeoutMs);
    if (n <= 0) return n;
    p2p::IOS_IPV6toIPV4(&src, from);
    if (!IN6_IS_ADDR_V4MAPPED(&src.sin6_addr)) real6_[key(*from)] = src;
    return n;
  }
  // The address behind an IPv4 form: the IPv6 peer it stands for, else the IPv4-mapped form.
  sockaddr_in6 resolve(const sockaddr_in& to) const {
    auto it = real6_.find(key(to));
    if (it != real6_.end()) return it->second;
    sockaddr_in6 t{};
    t.sin6_family = AF_INET6;
    t.sin6_port = to.sin_port;
    t.sin6_addr.s6_addr[10] = t.sin6_addr.s6_addr[11] = 0xFF;
    std::memcpy(t.sin6_addr.s6_addr + 12, &to.sin_addr, 4);
    return t;
  }
  int send(const uint8_t* d, size_t n, const sockaddr_in& to) {
    const sockaddr_in6 t = resolve(to);
    return p2p::Udp_PktSendExt(d, n, fd_, &t);
  }
  int send(const p2p::PktMsg& m, const sockaddr_in& to) { return send(m.data, m.length, to); }
  // Sends from this socket to a peer that another socket has heard from.
  int sendAs(const DualSocket& heardBy, const p2p::PktMsg& m, const sockaddr_in& to) {
    const sockaddr_in6 t = heardBy.resolve(to);
    return p2p::Udp_PktSendExt(m.data, m.length, fd_, &t);
  }

 private:
  static uint64_t key(const sockaddr_in& a) { return (uint64_t(a.sin_addr.s_addr) << 16) | a.sin_port; }
  int fd_ = -1;
  std::map<uint64_t, sockaddr_in6> real6_;
};

}  // namespace zo::sim
