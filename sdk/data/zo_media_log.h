// Logging shorthands of the media units (the SDK's function log, type 1, level 1 for errors).
#pragma once

#include "sdk/tools/Zo_Log.h"

#define ZM_LOGE(text) Zo_LogE(__FILE__, __func__, __LINE__, (text), 1, 1)
#define ZM_LOGI(text) Zo_LogE(__FILE__, __func__, __LINE__, (text), 1, 0)
// The cast to int means a 64-bit size beyond the int range is logged changed.
#define ZM_LOGE1(text, v) Zo_LogE1(__FILE__, __func__, __LINE__, (text), (int)(v), 0, 1, 1)
#define ZM_LOGI1(text, v) Zo_LogE1(__FILE__, __func__, __LINE__, (text), (int)(v), 0, 1, 0)
#define ZM_LOGE2(text, a, b) Zo_LogE2(__FILE__, __func__, __LINE__, (text), (int)(a), (int)(b), 0, 1, 1)
#define ZM_LOGI2(text, a, b) Zo_LogE2(__FILE__, __func__, __LINE__, (text), (int)(a), (int)(b), 0, 1, 0)
#define ZM_LOGI4(text, a, b, c, d) \
  Zo_LogE4(__FILE__, __func__, __LINE__, (text), (int)(a), (int)(b), (int)(c), (int)(d), 0, 1, 0)
#define ZM_LOGESTR(text, s) Zo_LogEstr(__FILE__, __func__, __LINE__, (text), (s), 1, 1)
