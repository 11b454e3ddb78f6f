// LKCS entry points (being filled in).
#include "transport/lkcs/LKCS_API.h"

#include <cstdarg>
#include <cstdio>

uint32_t LKCS_GetVersion() { return LKCS_VERSION; }
int LKCS_QueryDID(const char*, const char*, int) {
  printf("NATP_QueryDID is not supported since Version 3.0.0");
  return 0;
}
int LKCS_CheckDID(const char*) { return -1; }
int LKCS_Init(const char* s) { return s ? 0 : LKCS_ERROR_NATP_INVALID_PARAMETER; }
int LKCS_DeInit() { return 0; }
int LKCS_NetworkDetect(LKCS_NetInfo*, uint16_t) { return LKCS_ERROR_NATP_NOT_INITIALIZED; }
int LKCS_NetworkDetectByServer(LKCS_NetInfo*, uint16_t, const char*) { return LKCS_ERROR_NATP_NOT_INITIALIZED; }
int LKCS_SuperNode(char) { return 0; }
int LKCS_ListenBreak() { return 0; }
int LKCS_LoginStatusCheck(char* s) {
  if (!s) return LKCS_ERROR_NATP_INVALID_PARAMETER;
  *s = 0;
  return 0;
}
int LKCS_ConnectBreak() { return 0; }
int LKCS_Connect(const char*, uint8_t, uint16_t) { return LKCS_ERROR_NATP_NOT_INITIALIZED; }
int LKCS_ConnectByServer(const char*, uint8_t, uint16_t, const char*) { return LKCS_ERROR_NATP_NOT_INITIALIZED; }
int LKCS_Listen(const char*, uint32_t, uint16_t, uint8_t) { return LKCS_ERROR_NATP_NOT_INITIALIZED; }
int LKCS_Check(int, LKCS_SessionInfo*) { return LKCS_ERROR_NATP_INVALID_SESSION; }
int LKCS_Close(int) { return LKCS_ERROR_NATP_INVALID_SESSION; }
int LKCS_ForceClose(int) { return LKCS_ERROR_NATP_INVALID_SESSION; }
int LKCS_Write(int, int, const void*, int32_t) { return LKCS_ERROR_NATP_INVALID_SESSION; }
int LKCS_Read(int, int, void*, int32_t*, uint32_t) { return LKCS_ERROR_NATP_INVALID_SESSION; }
int LKCS_ChannelBufferCheck(int, int, uint32_t*, uint32_t*) { return LKCS_ERROR_NATP_INVALID_SESSION; }
int LKCS_WriteDatagram(int, int, const void*, int32_t) { return LKCS_ERROR_NATP_INVALID_SESSION; }
int LKCS_ReadDatagram(int, int, void*, int32_t*, uint32_t) { return LKCS_ERROR_NATP_INVALID_SESSION; }
void LKCS_SetProbeTargets(const char*, const char*) {}
void LKCS_SetPayloadKey(const char*) {}
int LKCS_EncodeServerString(const char*, const char*, char*, size_t) { return -1; }
int LKCS_DecodeServerString(const char*, char*, size_t) { return -1; }
void LKCS_LogWrite(const char*, const char*, ...) {}
int LKCS_ConfRead(const char*, const char*, const char*, const char*, ...) { return -1; }
int LKCS_ConfSection(const char*, const char*, char*, size_t) { return -1; }
int LKCS_ConfWrite(const char*, const char*, const char*, const char*, ...) { return -1; }
int LKCS_ConfDelete(const char*, const char*, const char*) { return -1; }
