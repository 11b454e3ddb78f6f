// UDP and TCP socket helpers of the stack, and the NAT64 address mapping of IPv6-only networks.
#pragma once

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>

namespace zo::p2p {

// Non-blocking UDP socket bound to *port on every local address, broadcast allowed; when *port
// is 0 the bound port is written back. -1 on failure.
int Udp_ScktOpen(uint16_t* port);
int Udp_ScktOpen_IPv6(uint16_t* port);
// Sends one datagram (waiting up to 1 s steps while the socket is not writable); bytes sent or -1.
int Udp_PktSend(const void* data, size_t len, int fd, const sockaddr_in* to);
int Udp_PktSendExt(const void* data, size_t len, int fd, const sockaddr_in6* to);
// Waits up to timeoutMs for one datagram; bytes received, 0 on time-out, -1 on a failed wait.
int Udp_PktRecv(void* buf, size_t size, int fd, sockaddr* from, socklen_t* fromLen, int timeoutMs);
// One wait of a receive loop that must not end on a failed read (network detection, LAN search):
// up to waitMs for a datagram. A read that fails is tried again at once while *failures (counted
// over the whole loop) is below three; after that the wait resumes: a passing failure
// (interruption, refusal) waits for the socket again, any other looks again 100 ms later, so an
// error that does not clear costs no CPU. The datagram's length, or 0 when the wait ran out.
int Udp_PktRecvWait(void* buf, size_t size, int fd, sockaddr* from, socklen_t* fromLen, int waitMs,
                    int* failures);
// Test seam: replaces recvfrom for the two receives above (nullptr restores it).
using ZO_RecvFromFn = ssize_t (*)(int fd, void* buf, size_t size, int flags, sockaddr* from,
                                  socklen_t* fromLen);
void Udp_SetRecvFromForTest(ZO_RecvFromFn fn);
// Sends n datagrams to one address, in order, with as few system calls as the kernel allows
// (sendmmsg, each run of equal lengths as one segmented message where the kernel segments: see
// Udp_GsoRun); a datagram the socket cannot take at once is sent as Udp_PktSend would. Returns the
// number sent in full: the datagrams before the first one that failed or went out short.
int Udp_PktSendMany(const uint8_t* const* data, const size_t* lens, size_t n, int fd, const sockaddr* to,
                    socklen_t toLen);
// Waits up to timeoutMs for datagrams and receives at most n waiting ones with one call
// (recvmmsg); each message's length is in msgs[i].msg_len. Count, 0 on time-out, -1 on a failed wait.
// With mayBeWaiting (the caller's last call filled every message) it first looks without waiting.
int Udp_PktRecvMany(int fd, mmsghdr* msgs, unsigned n, int timeoutMs, bool mayBeWaiting = true);
// Waits up to timeoutMs for fd to have a datagram waiting: 1 when it has, 0 on time-out (or an
// interrupted wait), -1 on a failed wait.
int Udp_WaitReadable(int fd, int timeoutMs);
// Receives at most n of the datagrams already waiting, with one call and without waiting: the
// count, 0 when none waits, -1 on a failed receive.
int Udp_PktRecvWaiting(int fd, mmsghdr* msgs, unsigned n);

// Segmented sends (UDP GSO): one message carries a run of datagrams that the kernel cuts into
// datagrams of the run's first length, so a run is consecutive datagrams of one length to one
// destination, of which only the last may be shorter (and then ends the run). Runs stay within
// what the kernel takes in one message.
inline constexpr size_t kGsoMaxSegments = 64;
inline constexpr size_t kGsoMaxBytes = 65000;
// The number of datagrams from the first on that can go out as one run (1 or more; 0 when n is 0).
// to/toLens give each datagram's destination; nullptr when all go to the same one.
size_t Udp_GsoRun(const size_t* lens, const sockaddr* const* to, const socklen_t* toLens, size_t n);
// Whether sends may be segmented: false once the kernel has refused a segmented send (it is then
// never tried again in this process).
bool Udp_GsoEnabled();
// Test seam: forces segmented sends off (or back on).
void Udp_SetGsoForTest(bool on);

// Coalesced receives (UDP GRO): datagrams of one sender may arrive together in one buffer, with
// the length of each (the last may be shorter) in a control message. Turns this on for fd; false
// when the kernel does not offer it. A socket with it on must only be read by Udp_PktRecvMany
// with buffers of kGroBufferSize and room for the control message (see Udp_GroSegSize).
bool Udp_EnableGro(int fd);
inline constexpr size_t kGroBufferSize = 65536;
inline constexpr size_t kGroControlSize = 64;
// The segment length a received message reports, or -1 when it carries none (one datagram).
int Udp_GroSegSize(const msghdr& h);
// Hands each datagram of a received buffer of len bytes to each(data, length), in order. segSize
// is the segment length from the control message (-1 for none: the buffer is one datagram). A
// buffer that cannot be split sound (segment length 0, below -1, or a datagram longer than
// maxDatagram) is dropped whole. Returns the number of datagrams handed on.
size_t Udp_GroSplit(const uint8_t* buf, size_t len, int segSize, size_t maxDatagram,
                    const std::function<void(const uint8_t*, size_t)>& each);

// Arrival stamps: the kernel stamps each datagram with the wall-clock time it arrived
// (SO_TIMESTAMPNS), so a datagram taken from the socket later still tells when it came. The stamp
// needs room in each message's control buffer beside the coalescing one (kGroControlSize holds
// both). The kernel begins stamping arrivals a moment after the first socket asks for stamps; a
// datagram that came before is stamped when taken (an age of about 0: the present). Turns them on
// for fd; false when the kernel refuses.
bool Udp_EnableArrivalStamps(int fd);
// The stamp a received message carries, if any.
bool Udp_ArrivalStamp(const msghdr& h, timespec* stamp);
// How long ago a stamp was, in microseconds, as of the wall clock's wallNow: 0 for a stamp in the
// future or over a second old, as after a step of the wall clock (the caller then takes now).
int64_t Udp_StampAgeUs(const timespec& stamp, const timespec& wallNow);
int Udp_ScktClose(int fd);

// Blocking TCP socket connected within timeoutMs (address length 16 or 28), or -1.
// cancelFd, when not -1, ends any of these waits early (as a failure) once it is readable.
int Tcp_ConnectTimeout(const sockaddr* addr, socklen_t len, int timeoutMs, int cancelFd = -1);
int Tcp_PktSendAll(int fd, const void* data, size_t len, int cancelFd = -1);
int Tcp_PktRecv(int fd, void* buf, size_t n, int timeoutMs, int cancelFd = -1);

// IPv6 forms of the servers on an IPv6-only network: 1 IPv6 mode, 0 IPv4, -1 error. Each server
// is looked up by its dotted text; a resolver that synthesises NAT64 addresses answers with IPv6.
// Linux's does not, so an IPv4 answer for a server this host has no IPv4 route to is synthesised
// here with the network's NAT64 prefix (ZO_Nat64Prefix) when there is one.
int IOS_Server_IPV4toIPV6(int n, const sockaddr_in* v4, sockaddr_in6* v6);
// The NAT64 prefix (the first 12 bytes of a /96) of this network: the one the name
// "ipv4only.arpa" resolves to over IPv6 (RFC 7050), else the well-known 64:ff9b::/96 when this host
// has a route to it. False when neither is there.
bool ZO_Nat64Prefix(uint8_t prefix[12]);
// The IPv6 address of an IPv4 address under a /96 prefix (the IPv4 address in the last 4 bytes).
sockaddr_in6 ZO_Nat64Synth(const uint8_t prefix[12], const sockaddr_in& v4);
// False when this host has no route for the address (an IPv6-only network for IPv4).
bool ZO_Routable(const sockaddr* addr, socklen_t len);
// Test seam: replaces getaddrinfo for the server look-ups above (nullptr restores it).
using ZO_AddrInfoFn = int (*)(const char* host, const char* service, const addrinfo* hints, addrinfo** res);
void ZO_SetAddrInfoForTest(ZO_AddrInfoFn fn, void (*freeFn)(addrinfo*));
// The IPv4 address carried in the last four bytes of an IPv6 address (NAT64, mapped). 0 or -1.
int IOS_IPV6toIPV4(const sockaddr_in6* v6, sockaddr_in* v4);

}  // namespace zo::p2p
