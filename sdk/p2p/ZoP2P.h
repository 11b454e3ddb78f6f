// The SDK's calls into the peer-to-peer transports, by transport number: 1 the native ZOPPP stack
// (ZO_NT_P2P_ functions), 0 the LKCS library (ZO_LK_P2P_ functions). Any other number does
// nothing and yields 0 (an open then leaves the out handle unwritten: not a success).
//
// Results: 0 or a non-negative value on success, a negative code on failure; the stacks' codes
// pass through unchanged, the framing adds the codes of ZoFraming.h.
#pragma once

#include <cstdint>

#include "sdk/control/ZoFraming.h"
#include "sdk/p2p/ZoP2PSDK.h"
#include "sdk/p2p/ZoP2PSDKNT.h"
#include "sdk/p2p/ZoP2PStack.h"

int ZO_P2P_Init(int transport, const char* initString);
int ZO_P2P_DeInit(int transport);
int ZO_P2P_GetSDKInfo(int transport);
int ZO_P2P_GetNetworkDetect(int transport);
int ZO_P2P_SessionOpenByServer(int transport, int* handle, const char* uid, const char* initString);
int ZO_P2P_SessionOpen(int transport, int* handle, const char* uid);
// 0 when the server string names a server of this transport, else kZoServerStringUndecodable or
// kZoServerStringNoName (see ZoP2PStack.h); nothing is looked up.
int ZO_P2P_CheckServerString(int transport, const char* initString);
// Closes this session only; other sessions, and other cameras' connects, are not touched.
int ZO_P2P_SessionClose(int transport, int handle);
// Ends an open of `uid` that is still in progress, where the stack can single it out.
int ZO_P2P_ConnectBreak(int transport, const char* uid);
int ZO_P2P_SessionStatus(int transport, int handle, int* mode);
int ZO_P2P_Cmd_Request(int transport, int handle, int channel, int command, const uint8_t* payload,
                       int length);
int ZO_P2P_Cmd_RequestExt(int transport, int handle, int channel, int command, const uint8_t* payload,
                          int length, uint16_t check);
int ZO_P2P_Cmd_RequestNewExt(int transport, int handle, int channel, int command, const uint8_t* payload,
                             int length, uint16_t check, uint32_t extra);
// Reads one IO-control message from channel 0, 1 or 4 into `buffer` (bufferSize bytes): the
// payload length, or a code. A reply announcing more than min(10240, bufferSize) bytes (on
// channel 1: more than bufferSize) is a framing error, kZoErrReplyTooLong.
int ZO_P2P_Cmd_ReadResponse(int transport, int handle, int channel, uint32_t* command, uint8_t* buffer,
                            int* flag, uint16_t* check, int bufferSize, int timeoutMs);
int ZO_P2P_StartChannel(int transport, int handle, int channel, int count);
int ZO_P2P_ChannelQuery(int transport, int handle, int channel);
int ZO_P2P_WriteFrame(int transport, int handle, int channel, const uint8_t* data, int length);
int ZO_P2P_ReadFrame(int transport, int handle, int channel, uint8_t* buffer, int bufferSize, int timeoutMs);
int ZO_P2P_ReadFrame_New(int transport, int handle, int channel, uint8_t* buffer, int bufferSize,
                         int timeoutMs);
int ZO_P2P_ReadDownLoad(int transport, int handle, int channel, uint8_t* buffer, int bufferSize,
                        int timeoutMs);
void ZO_P2P_AbortRead(int transport, int handle);

// Connect mode of the native form from a session description: 1 relayed, 2 private or
// link-local peer address, 0 otherwise.
int ZoP2P_NativeConnectMode(int relay, uint32_t remoteIPv4);
// The LKCS form: 1 relayed, 2 when the local port was not remapped and the peer's address is
// private, 0 otherwise.
int ZoP2P_LkcsConnectMode(int relay, uint16_t localPort, uint16_t wanPort, uint32_t remoteIPv4);
// Dotted-quad test: 0 valid, -1 otherwise.
int ZO_NT_P2P_IsIPv4Text(const char* text);
