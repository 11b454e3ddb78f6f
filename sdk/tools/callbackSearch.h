// LAN search and Wake-on-LAN, the plain-function unit under ZoSearchSDK.
//
// A search sends the "SEARCH * HDS/1.0" request (1024 bytes) six times as a broadcast to
// 255.255.255.255:12222 and six times to the multicast group 239.255.255.250:12109, and listens on
// both for replies; every reply that carries this process's client ID and the device fields is
// handed to the registered callback (on a receive thread; one per target, so two may call at once).
// Wake-on-LAN sends the 102-byte magic packet for one MAC to 255.255.255.255:50000, 60 times.
#pragma once

#include <cstddef>
#include <cstdint>

// One parsed reply; texts are zero-terminated and cut to their field.
struct ZoSearchInfo {
  char uid[48];
  char mac[40];
  char ip[20];
  int32_t port;
  char name[40];
  char version[40];
};

// Ports, addresses and counts of the protocol.
constexpr int kZoSearchBroadcastPort = 12222;
constexpr const char* kZoSearchBroadcastAddr = "255.255.255.255";
constexpr int kZoSearchMulticastPort = 12109;
constexpr const char* kZoSearchMulticastAddr = "239.255.255.250";
constexpr int kZoSearchRequestSize = 1024;  // text, then zeros
constexpr int kZoSearchReplyMax = 2048;
constexpr int kZoSearchSendsPerBatch = 6;
constexpr int kZoWolPort = 50000;
constexpr int kZoWolPacketSize = 102;  // 6 x 0xFF, then the MAC 16 times
constexpr int kZoWolSendsPerBatch = 60;
// Pause after each send of a batch (a search batch lasts about 3 s, a wake-up batch about 30 s).
constexpr int kZoSearchSendIntervalMs = 500;
constexpr int kZoSearchAnswerWaitMs = 1000;  // a receive thread's wait for an answer, then a look at the stop

// Result callback: uid, mac, ip, port, name, version (texts valid only during the call).
using ZoSearchCallback = void (*)(const char* uid, const char* mac, const char* ip, int port,
                                  const char* name, const char* version);

// Starts a search reporting to `callback`; when one runs, sends its request batches again. A start
// that comes while a stopped search is still winding down waits for it (a few milliseconds; at
// most 2.5 s) and starts a fresh one.
void start_search(ZoSearchCallback callback);
// Stops the search: later replies are dropped, the threads are woken and end at once.
void end_search();
// True while any search thread runs.
bool search_is_running();

// Sends the magic packet batch for `mac` (6 bytes); when a wake-up runs, starts another batch with
// this MAC. Independent of a running search. Returns 0, or -1 when the thread could not start.
int Wol_wakeUpStart(const uint8_t mac[6]);
// Ends a running wake-up batch early.
void Wol_WakeUpEnd();
bool wol_is_running();

// The 32-letter client ID of this process (made on first use).
void createClientID_one();
const char* ZoSearch_ClientID();

// Finds `key` in the datagram and reads its value (up to the next "\r\n"; a value that begins with
// '"' loses its first and last character). mode 1: copies the text into out (outSize bytes, cut to
// fit, zero-terminated); mode 0: stores its decimal value as int32_t into out (at most 32 characters
// read); other modes copy nothing. 0, or -1 when an argument is missing or the key or the "\r\n"
// after it is missing.
int SearchReply_GetField(const char* text, int length, const char* key, int mode, void* out, size_t outSize);
// Checks one datagram against the reply rules and fills `info`: 0 accepted, -1 dropped.
int SearchReply_Parse(const char* data, int length, const char* clientId, ZoSearchInfo* info);
// The request datagram (kZoSearchRequestSize bytes) for a client ID.
void SearchRequest_Build(const char* clientId, uint8_t out[kZoSearchRequestSize]);
// The magic packet for a MAC.
void Wol_BuildPacket(const uint8_t mac[6], uint8_t out[kZoWolPacketSize]);

// One send batch each (blocking, about 3 s / 30 s; ended early by a stop).
void send_search_broadcast_callback();
void send_search_mulip_callback();
void send_wol_mulip_callback(const uint8_t mac[6]);

// For tools and tests: the pause after each send (default kZoSearchSendIntervalMs).
void ZoSearch_SetSendIntervalMs(int ms);
// For tests: a receive thread's wait for an answer (default kZoSearchAnswerWaitMs).
void ZoSearch_SetAnswerWaitMs(int ms);
