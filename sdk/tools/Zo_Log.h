// The SDK's two logs. The class log (ZoNSLog) is used by the SDK's classes and the application and
// goes to the system log (here: standard error); the function log (Zo_LogE family) is used by the
// plain-function units and goes to standard output. Both are silent until switched on, and share
// one gating rule:
//   a call prints when its kind is 1, the log's debug flag is not 0, and either the level flag is 0
//   (everything) or the level flag is 1 and the call's level is 1 (errors only).
// Kind 0 belongs to a second switch that nothing turns on; any other kind never prints.
// Level 1 marks an error, level 0 information. `He` != 0 prints the values in hexadecimal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Where the two logs write. Tests and tools may redirect them; `line` holds the whole text of one
// call exactly as formatted (the function log's texts carry their own line breaks; the class log's
// lines get one line break appended by the default sink).
enum class ZoLogStream { Class, Function };
using ZoLogSink = std::function<void(ZoLogStream stream, const std::string& line)>;
// Installs `sink` for both logs; an empty function restores the default (stderr / stdout).
void ZoLogSetSink(ZoLogSink sink);

class ZoNSLog {
 public:
  ZoNSLog() = delete;

  // Every printing method: source file (only its last path component is printed), function,
  // line, content text (a camera passes its UID), values, He (where it has int values), Typ, Levl.
  static void Zo_NSLogE(const char* file, const char* fun, int lin, std::string_view cust, int Typ, int Levl);
  static void Zo_NSLogE1(const char* file, const char* fun, int lin, std::string_view cust, int val, int He,
                         int Typ, int Levl);
  static void Zo_NSLogE2(const char* file, const char* fun, int lin, std::string_view cust, int val, int val2,
                         int He, int Typ, int Levl);
  static void Zo_NSLogE3(const char* file, const char* fun, int lin, std::string_view cust, int val, int val2,
                         int val3, int He, int Typ, int Levl);
  static void Zo_NSLogE4(const char* file, const char* fun, int lin, std::string_view cust, int val, int val2,
                         int val3, int val4, int He, int Typ, int Levl);
  static void Zo_NSLogE5(const char* file, const char* fun, int lin, std::string_view cust, int val, int val2,
                         int val3, int val4, int val5, int He, int Typ, int Levl);
  static void Zo_NSLogE6(const char* file, const char* fun, int lin, std::string_view cust, int val, int val2,
                         int val3, int val4, int val5, int val6, int He, int Typ, int Levl);
  static void Zo_NSLogE7(const char* file, const char* fun, int lin, std::string_view cust, int val, int val2,
                         int val3, int val4, int val5, int val6, int val7, int He, int Typ, int Levl);
  static void Zo_NSLogE8(const char* file, const char* fun, int lin, std::string_view cust, int val, int val2,
                         int val3, int val4, int val5, int val6, int val7, int val8, int He, int Typ,
                         int Levl);
  static void Zo_NSLogEstr(const char* file, const char* fun, int lin, std::string_view cust,
                           std::string_view val, int Typ, int Levl);
  static void Zo_NSLogEstr2(const char* file, const char* fun, int lin, std::string_view cust,
                            std::string_view val, std::string_view val2, int Typ, int Levl);
  static void Zo_NSLogEstr3(const char* file, const char* fun, int lin, std::string_view cust,
                            std::string_view val, std::string_view val2, std::string_view val3, int Typ,
                            int Levl);

  // Logs the new values (always), then sets the class log's debug and level flags.
  static void Zo_SetDebugFlag(int debugFlag, int levelFlag);
  static int Zo_GetDebugFlag();
  // Kept for callers; prints nothing.
  static void Zo_NSLogV(const char* file, const char* fun, int lin, std::string_view cust, int val, int He,
                        int Typ);
  static int init() { return 1; }
};

// Function log. Texts are zero-terminated; a null text prints as "(null)".
void Zo_LogE(const char* file, const char* fun, int lin, const char* text, int Typ, int Levl);
void Zo_LogE1(const char* file, const char* fun, int lin, const char* text, int v1, int He, int Typ,
              int Levl);
void Zo_LogE2(const char* file, const char* fun, int lin, const char* text, int v1, int v2, int He, int Typ,
              int Levl);
void Zo_LogE3(const char* file, const char* fun, int lin, const char* text, int v1, int v2, int v3, int He,
              int Typ, int Levl);
void Zo_LogE4(const char* file, const char* fun, int lin, const char* text, int v1, int v2, int v3, int v4,
              int He, int Typ, int Levl);
void Zo_LogE5(const char* file, const char* fun, int lin, const char* text, int v1, int v2, int v3, int v4,
              int v5, int He, int Typ, int Levl);
void Zo_LogE6(const char* file, const char* fun, int lin, const char* text, int v1, int v2, int v3, int v4,
              int v5, int v6, int He, int Typ, int Levl);
void Zo_LogE7(const char* file, const char* fun, int lin, const char* text, int v1, int v2, int v3, int v4,
              int v5, int v6, int v7, int He, int Typ, int Levl);
void Zo_LogEstr(const char* file, const char* fun, int lin, const char* text, const char* s1, int Typ,
                int Levl);
void Zo_LogEstr2(const char* file, const char* fun, int lin, const char* text, const char* s1, const char* s2,
                 int Typ, int Levl);
void Zo_LogEstr3(const char* file, const char* fun, int lin, const char* text, const char* s1, const char* s2,
                 const char* s3, int Typ, int Levl);
void Zo_LogEstr4(const char* file, const char* fun, int lin, const char* text, const char* s1, const char* s2,
                 const char* s3, const char* s4, int Typ, int Levl);
// Logs the new values (always), then sets the function log's debug and level flags.
void Zo_SetDebugFlag(int debugFlag, int levelFlag);
int Zo_GetLogDebugFlag();

// Shorthands that fill in file, function and line.
#define ZO_NSLOG(cust, typ, levl) ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, (cust), (typ), (levl))
#define ZO_LOG(text, typ, levl) Zo_LogE(__FILE__, __func__, __LINE__, (text), (typ), (levl))

#include "sdk/tools/GDate.h"
