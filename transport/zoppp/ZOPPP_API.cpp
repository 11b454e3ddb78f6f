// Stack API: placeholder bodies until the stack lands; every call reports "not initialised".
#include "transport/zoppp/ZOPPP_API.h"

int NATP_GetVersion() { return 0x120B0E01; }
int NATP_Init(const char*, int, int, int, int, const char*) { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_InitNewAPI(const char*) { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_DeInit() { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_NetworkDetect(NetInfo*) { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_SuperNode(int) { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_Listen(const char*, unsigned int, unsigned short, int) { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_ListenBreak() { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_Connect(const char*, int, unsigned short) { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_ConnectByServer(const char*, int, unsigned short, const char*) { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_ConnectLP(const char*, const char*, int, const struct sockaddr_in*) { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_ConnectLan(const char*, int) { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_ConnectByIP(const char*, const char*) { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_ConnectBreak() { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_ConnectBreakByDID(const char*) { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_Check(int, SessionInfo*) { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_Close(int) { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_ForceClose(int) { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_Write(int, unsigned char, const void*, int) { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_Read(int, unsigned char, void*, int* length, unsigned int) {
  if (length) *length = 0;
  return ERROR_NATP_NOT_INITIALIZED;
}
int NATP_ChannelBufferCheck(int, unsigned char, unsigned int*, unsigned int*) { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_NodesLanSearch(int, LanSearchNode*) { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_NodesLanSearchExt(LanSearchExtNode*, int, int) { return ERROR_NATP_NOT_INITIALIZED; }
int NATP_FindSessionByAddr(const struct sockaddr_in*, int, int* result) {
  if (result) *result = -1;
  return 1;
}
