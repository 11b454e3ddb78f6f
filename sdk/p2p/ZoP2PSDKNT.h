// Channel framing and session calls over the native ZOPPP stack (see ZoP2P.h for the results).
#pragma once

#include <cstdint>

// Declares free functions built around an integer session handle. The two open calls pass the
// handle back through their first pointer, and the command, frame, status and close calls then
// take it as their first argument. Commands and frames have separate calls for sending and
// reading, each naming a channel within the session. Reads fill a buffer the caller owns, bounded
// by its size and a limit in milliseconds. The two extended requests add a 16-bit check value, and
// the last also a 32-bit extra.
int ZO_NT_P2P_Init(const char* initString);
int ZO_NT_P2P_DeInit();
int ZO_NT_P2P_GetSDKInfo();
int ZO_NT_P2P_GetNetworkDetect();
int ZO_NT_P2P_SessionOpenByServer(int* handle, const char* uid, const char* initString);
int ZO_NT_P2P_SessionOpen(int* handle, const char* uid);
int ZO_NT_P2P_SessionClose(int handle);
int ZO_NT_P2P_SessionStatus(int handle, int* mode);
int ZO_NT_P2P_Cmd_Request(int handle, int channel, int command, const uint8_t* payload, int length);
int ZO_NT_P2P_Cmd_ReadResponse(int handle, int channel, uint32_t* command, uint8_t* buffer, int* flag,
                               uint16_t* check, int bufferSize, int timeoutMs);
int ZO_NT_P2P_StartChannel(int handle, int channel, int count);
int ZO_NT_P2P_ChannelQuery(int handle, int channel);
int ZO_NT_P2P_WriteFrame(int handle, int channel, const uint8_t* data, int length);
int ZO_NT_P2P_ReadFrame(int handle, int channel, uint8_t* buffer, int bufferSize, int timeoutMs);
int ZO_NT_P2P_ReadFrame_New(int handle, int channel, uint8_t* buffer, int bufferSize, int timeoutMs);
int ZO_NT_P2P_ReadDownLoad(int handle, int channel, uint8_t* buffer, int bufferSize, int timeoutMs);
void ZO_NT_P2P_AbortRead(int handle);
int ZO_NT_P2P_Cmd_RequestExt(int handle, int channel, int command, const uint8_t* payload, int length,
                             uint16_t check);
int ZO_NT_P2P_Cmd_RequestNewExt(int handle, int channel, int command, const uint8_t* payload, int length,
                                uint16_t check, uint32_t extra);
