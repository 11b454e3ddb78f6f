/*
 * Builds and prints diagnostic lines for two separate logs, the class log and the function log,
 * each with its own switches. A public call packs its values into an array and passes it, with a
 * pair of formats, to classLine, functionLine or textLine. There gate() decides whether the call
 * prints and which format of the pair it uses, format() builds the text, and emit() gives it to
 * the installed sink or the default one. Both logs share that one sink, which tells them apart by
 * the stream value. The switches are atomics and the sink pointer has a mutex, so threads can log
 * while another changes the settings.
 */
#include "sdk/tools/Zo_Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// The settings of one log, read by gate() at every call without a lock.
struct Switches {
  // Gates kind 1. It starts at 0, so both logs stay silent until their debug flag is set.
  std::atomic<int> debug{0};
  // Starts at 1: once debug is on, only calls with Levl 1 print until the level is set to 0.
  std::atomic<int> level{1};
  std::atomic<int> second{0};  // gates kind 0; nothing sets it
};
Switches gClassLog;
// Independent of gClassLog: switching one log on leaves the other as it was.
Switches gFunctionLog;

std::mutex gSinkMutex;             // guards gSink
// Shared so that a line being written keeps its sink alive while ZoLogSetSink puts another in its
// place.
std::shared_ptr<ZoLogSink> gSink;  // null: the default sink

// The class log's formats have no line end, so one is added here; the function log's formats bring
// their own.
void defaultSink(ZoLogStream stream, const std::string& line) {
  if (stream == ZoLogStream::Class) {
    // The newline is joined to the text first so that the line goes out in one fwrite, and lines
    // of several threads do not mix inside it.
    std::string l = line + "\n";
    std::fwrite(l.data(), 1, l.size(), stderr);
  } else {
    std::fwrite(line.data(), 1, line.size(), stdout);
    // stdout may be buffered; flushing makes the line visible at once, even if the program ends
    // abruptly afterwards.
    std::fflush(stdout);
  }
}

// Copies the sink pointer under the lock and calls the sink after releasing it. A sink may
// therefore call ZoLogSetSink itself without blocking on gSinkMutex. In return, a sink can be
// called from several threads at once, and a replaced sink may still receive a line whose emit()
// had already taken the pointer.
void emit(ZoLogStream stream, const std::string& line) {
  std::shared_ptr<ZoLogSink> sink;
  {
    std::lock_guard<std::mutex> guard(gSinkMutex);
    sink = gSink;
  }
  if (sink && *sink)
    (*sink)(stream, line);
  else
    defaultSink(stream, line);
}

// The gating rule shared by both logs. Returns the level flag (0 or 1) to pick the line format, or
// -1 when the call does not print.
int gate(const Switches& s, int typ, int levl) {
  int on;
  // Kind 1 is switched by debug and kind 0 by second; a call of another kind does not print,
  // whatever the switches say.
  if (typ == 1)
    on = s.debug.load(std::memory_order_relaxed);
  else if (typ == 0)
    on = s.second.load(std::memory_order_relaxed);
  else
    return -1;
  // Any non-zero value counts as on, negative ones included.
  if (on == 0) return -1;
  // Read separately from the debug flag, so a call made during a change may combine the new debug
  // value with the old level. That affects only whether and how this one line prints, which is why
  // relaxed loads are enough.
  int level = s.level.load(std::memory_order_relaxed);
  // Level 0 is the wide setting: it prints a call whatever its levl, with the level0 format. Level
  // 1 prints only calls with levl 1, so levl 0 gives -1 there. Another level, such as 2, prints
  // nothing even with debug on.
  if (level == 0) return 0;
  if (level == 1 && levl == 1) return 1;
  return -1;
}

// Declared apart from the definition because GCC does not accept the attribute on a definition in
// this position. The compiler can check only formats it sees as constants; those picked from a
// table at run time must be matched to their arguments by hand.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats in two passes, one to measure and one to write, so a line has no fixed length limit.
std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  // The first vsnprintf uses up ap, so the second pass needs a copy taken before it.
  va_copy(ap2, ap);
  // With no buffer, vsnprintf only returns the length without the closing NUL: "len %d" with 12
  // gives 6.
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out;
  // A negative result (a formatting error) or an empty text leaves out empty.
  if (n > 0) {
    // One byte more for the NUL that vsnprintf writes, cut off again below: for n = 6 the buffer
    // has 7 bytes and the result 6.
    out.resize(size_t(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, ap2);
    out.resize(size_t(n));
  }
  // Outside the if, since a va_copy must be ended on the failing path too.
  va_end(ap2);
  return out;
}

// "sdk/tools/a.cpp" gives "a.cpp", and a name without a slash is returned whole. The result points
// into the argument, so it is valid only as long as that is.
const char* lastComponent(const char* file) {
  if (file == nullptr) return "(null)";
  const char* slash = std::strrchr(file, '/');
  return slash ? slash + 1 : file;
}

// Passing a null pointer to %s is undefined behaviour, so each C string that may be null goes
// through here.
const char* orNull(const char* s) { return s ? s : "(null)"; }

// One line format per level flag (index 1 and 0).
struct Formats {
  // The tables below fill this by position: the first text is for flag 1, the second for flag 0.
  // Both must take the same arguments, because the caller passes the same list whichever is
  // picked.
  const char* level1;
  const char* level0;
  const char* pick(int level) const { return level == 1 ? level1 : level0; }
};

// Class log: "%@" of the original formats is the content text here, "%x" takes the value as
// unsigned.
void classLine(int typ, int levl, const Formats& dec, const Formats* hex, int he, const char* file,
               const char* fun, int lin, std::string_view cust, int count, const int* v) {
  // Asked before anything is copied or formatted, so a silenced call costs little more than a few
  // atomic loads.
  int level = gate(gClassLog, typ, levl);
  if (level < 0) return;
  // A non-zero he selects hexadecimal, but only where the caller has such a table; Zo_NSLogE has
  // no values and passes null.
  const char* fmt = (he != 0 && hex) ? hex->pick(level) : dec.pick(level);
  // A string_view need not end in a NUL, which %s relies on, so the text is copied.
  std::string c(cust);
  const char* f = lastComponent(file);
  const char* fn = orNull(fun);
  std::string line;
  // A printf argument list is fixed when compiled, hence one call per count. count, the number of
  // value conversions in the format and the length of v must agree: a format with more conversions
  // than arguments would read arguments that were never passed.
  switch (count) {
    case 0:
      line = format(fmt, f, fn, lin, c.c_str());
      break;
    case 1:
      line = format(fmt, f, fn, lin, c.c_str(), v[0]);
      break;
    case 2:
      line = format(fmt, f, fn, lin, c.c_str(), v[0], v[1]);
      break;
    case 3:
      line = format(fmt, f, fn, lin, c.c_str(), v[0], v[1], v[2]);
      break;
    case 4:
      line = format(fmt, f, fn, lin, c.c_str(), v[0], v[1], v[2], v[3]);
      break;
    case 5:
      line = format(fmt, f, fn, lin, c.c_str(), v[0], v[1], v[2], v[3], v[4]);
      break;
    case 6:
      line = format(fmt, f, fn, lin, c.c_str(), v[0], v[1], v[2], v[3], v[4], v[5]);
      break;
    case 7:
      line = format(fmt, f, fn, lin, c.c_str(), v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
      break;
    // Stands for exactly eight values, since it reads up to v[7]; a ninth would need a case and a
    // format of its own.
    default:
      line = format(fmt, f, fn, lin, c.c_str(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
      break;
  }
  emit(ZoLogStream::Class, line);
}

// Follows the same steps as classLine for the function log, with C strings that may be null and at
// most seven values.
void functionLine(int typ, int levl, const Formats& dec, const Formats* hex, int he, const char* file,
                  const char* fun, int lin, const char* text, int count, const int* v) {
  int level = gate(gFunctionLog, typ, levl);
  if (level < 0) return;
  const char* fmt = (he != 0 && hex) ? hex->pick(level) : dec.pick(level);
  // The path is printed in full here, where the class log cuts it to the file name.
  const char* f = orNull(file);
  const char* fn = orNull(fun);
  const char* t = orNull(text);
  std::string line;
  switch (count) {
    case 0:
      line = format(fmt, f, fn, lin, t);
      break;
    case 1:
      line = format(fmt, f, fn, lin, t, v[0]);
      break;
    case 2:
      line = format(fmt, f, fn, lin, t, v[0], v[1]);
      break;
    case 3:
      line = format(fmt, f, fn, lin, t, v[0], v[1], v[2]);
      break;
    case 4:
      line = format(fmt, f, fn, lin, t, v[0], v[1], v[2], v[3]);
      break;
    case 5:
      line = format(fmt, f, fn, lin, t, v[0], v[1], v[2], v[3], v[4]);
      break;
    case 6:
      line = format(fmt, f, fn, lin, t, v[0], v[1], v[2], v[3], v[4], v[5]);
      break;
    // Seven values in this log: v[6] is the last one read.
    default:
      line = format(fmt, f, fn, lin, t, v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
      break;
  }
  emit(ZoLogStream::Function, line);
}

// Prints one to four texts for either log. The stream chooses three things together: whose
// switches apply, whether the path is shortened, and which stream value the sink receives. There
// is no hexadecimal form.
void textLine(ZoLogStream stream, int typ, int levl, const Formats& fmts, const char* file, const char* fun,
              int lin, const char* text, int count, const char* const* s) {
  int level = gate(stream == ZoLogStream::Class ? gClassLog : gFunctionLog, typ, levl);
  if (level < 0) return;
  const char* f = stream == ZoLogStream::Class ? lastComponent(file) : orNull(file);
  const char* fn = orNull(fun);
  const char* t = orNull(text);
  std::string line;
  switch (count) {
    case 1:
      // The values are checked one by one because the function log passes its callers' pointers on
      // unchanged; those of the class log come from strings and are not null.
      line = format(fmts.pick(level), f, fn, lin, t, orNull(s[0]));
      break;
    case 2:
      line = format(fmts.pick(level), f, fn, lin, t, orNull(s[0]), orNull(s[1]));
      break;
    case 3:
      line = format(fmts.pick(level), f, fn, lin, t, orNull(s[0]), orNull(s[1]), orNull(s[2]));
      break;
    // Stands for four texts and reads up to s[3], so a smaller array must come with its own count.
    default:
      line = format(fmts.pick(level), f, fn, lin, t, orNull(s[0]), orNull(s[1]), orNull(s[2]), orNull(s[3]));
      break;
  }
  emit(stream, line);
}

// ---- Class log line formats ----
constexpr Formats kE{"%s  %s   %d    %s       ", "%s  %s   %d    %s       "};
// The first four conversions take file, function, line and text, in that order; the values follow.
// With flag 1, "a.cpp", "run", 12, "len" and 5 give those five items separated by spaces.
constexpr Formats kE1{"%s  %s   %d   %s     %d ", "%s  %s   %d   %s     %d   "};
// The "x" tables print only the values in hexadecimal, while the line number stays decimal. 255
// prints as ff and, with a 32-bit int, -1 as ffffffff.
constexpr Formats kE1x{"%s  %s   %d    %s    %x     ", "%s  %s   %d    %s    %x     "};
constexpr Formats kE2{"%s  %s   %d   %s   %d    %d ", "%s  %s   %d   %s   %d    %d "};
constexpr Formats kE2x{"%s  %s   %d     %s  %x   %x   ", "%s  %s   %d     %s  %x   %x   "};
constexpr Formats kE3{"%s  %s   %d    %s   %d   %d   %d ", "%s  %s   %d    %s   %d   %d   %d "};
constexpr Formats kE3x{"%s  %s   %d    %s  %x    %x   %x ", "%s  %s   %d    %s  %x    %x   %x "};
constexpr Formats kE4{"%s  %s   %d     %s  %d   %d   %d    %d ", "%s  %s   %d     %s  %d   %d   %d    %d "};
constexpr Formats kE4x{"%s  %s   %d    %s  %x    %x   %x    %x", "%s  %s   %d    %s  %x    %x   %x    %x"};
constexpr Formats kE5{"%s  %s   %d      %s   %d   %d   %d    %d     %d ",
                      "%s  %s   %d      %s   %d   %d   %d    %d     %d "};
constexpr Formats kE5x{"%s  %s   %d    %s   %x    %x   %x    %x   %x",
                       "%s  %s   %d    %s   %x    %x   %x    %x   %x"};
constexpr Formats kE6{"%s  %s   %d     %s   %d   %d   %d    %d     %d      %d ",
                      "%s  %s   %d     %s   %d   %d   %d    %d     %d      %d "};
constexpr Formats kE6x{"%s  %s   %d     %s   %x    %x   %x    %x    %x  %x",
                       "%s  %s   %d     %s   %x    %x   %x    %x    %x  %x"};
constexpr Formats kE7{"%s  %s   %d     %s   %d   %d   %d    %d     %d      %d   %d ",
                      "%s  %s   %d     %s   %d   %d   %d    %d     %d      %d   %d "};
constexpr Formats kE7x{"%s  %s   %d     %s  %x    %x   %x    %x    %x    %x  %x",
                       "%s  %s   %d     %s  %x    %x   %x    %x    %x    %x  %x"};
constexpr Formats kE8{"%s  %s   %d     %s   %d   %d   %d    %d     %d      %d    %d   %d ",
                      "%s  %s   %d     %s   %d   %d   %d    %d     %d      %d    %d   %d "};
constexpr Formats kE8x{"%s  %s   %d     %s  %x    %x   %x    %x    %x    %x   %x   %x",
                       "%s  %s   %d     %s  %x    %x   %x    %x    %x    %x   %x   %x"};
// The two forms differ only in their spacing; file, function, line, text and value keep their
// order.
constexpr Formats kEstr{"%s  %s   %d     %s        %s   ", "%s  %s   %d     %s     %s "};
constexpr Formats kEstr2{"%s  %s   %d      %s       %s       %s   ",
                         "%s  %s   %d      %s       %s       %s   "};
constexpr Formats kEstr3{"%s  %s   %d      %s       %s       %s       %s   ",
                         "%s  %s   %d      %s       %s       %s       %s   "};

// ---- Function log line formats ----
constexpr Formats kF{"\n%s  %s   %d    %s      \n ", "\n%s  %s   %d    %s       \n"};
// Each function log format starts with a newline and has another at or near its end, so lines
// stand apart on stdout without help from the sink.
constexpr Formats kF1{"\n%s  %s   %d   %s  %d \n", "\n%s  %s   %d   %s  %d \n"};
constexpr Formats kF1x{"\n%s  %s   %d    %s  %x     \n ", "\n%s  %s   %d    %s  %x    \n  "};
constexpr Formats kF2{"\n%s  %s   %d   %s  %d    %d \n", "\n%s  %s   %d   %s  %d    %d \n"};
constexpr Formats kF2x{"\n%s  %s   %d    %s  %x   %x \n  ", "\n%s  %s   %d    %s  %x   %x \n  "};
constexpr Formats kF3{"\n%s  %s   %d   %s  %d   %d   %d \n", "\n%s  %s   %d   %s  %d   %d   %d \n"};
constexpr Formats kF3x{"\n%s  %s   %d    %s  %x    %x   %x \n", "\n%s  %s   %d    %s  %x    %x   %x \n"};
constexpr Formats kF4{"\n%s  %s   %d     %s  %d   %d   %d    %d \n",
                      "\n%s  %s   %d     %s  %d   %d   %d    %d\n "};
constexpr Formats kF4x{"\n%s  %s   %d    %s  %x    %x   %x    %x\n",
                       "\n%s  %s   %d    %s  %x    %x   %x    %x\n"};
constexpr Formats kF5{"\n%s  %s   %d     %s  %d   %d   %d    %d     %d\n ",
                      "\n%s  %s   %d     %s  %d   %d   %d    %d     %d\n "};
constexpr Formats kF5x{"\n%s  %s   %d    %s  %x    %x   %x    %x   %x\n",
                       "\n%s  %s   %d    %s  %x    %x   %x    %x   %x\n"};
constexpr Formats kF6{"\n%s  %s   %d     %s  %d   %d   %d    %d     %d      %d \n",
                      "\n%s  %s   %d     %s  %d   %d   %d    %d     %d      %d \n"};
constexpr Formats kF6x{"\n%s  %s   %d    %s  %x    %x   %x    %x    %x  %x\n",
                       "\n%s  %s   %d    %s  %x    %x   %x    %x    %x  %x\n"};
constexpr Formats kF7{"\n%s  %s   %d     %s  %d   %d   %d    %d     %d      %d   %d \n",
                      "\n%s  %s   %d     %s  %d   %d   %d    %d     %d      %d   %d \n"};
constexpr Formats kF7x{"\n%s  %s   %d    %s  %x    %x   %x    %x    %x    %x  %x\n",
                       "\n%s  %s   %d    %s  %x    %x   %x    %x    %x    %x  %x\n"};
// The text formats take strings after the fourth conversion, so they fit textLine and not
// functionLine, which passes ints.
constexpr Formats kFstr{"\n%s  %s   %d    %s  %s \n", "\n%s  %s   %d    %s  %s\n "};
constexpr Formats kFstr2{"\n%s  %s   %d    %s  %s   %s \n", "\n%s  %s   %d    %s  %s   %s \n"};
constexpr Formats kFstr3{"\n%s  %s   %d    %s  %s  %s  %s \n", "\n%s  %s   %d    %s  %s   %s  %s\n"};
constexpr Formats kFstr4{"\n%s  %s   %d    %s  %s  %s  %s   %s\n", "\n%s  %s   %d    %s  %s  %s  %s   %s\n"};

}  // namespace

void ZoLogSetSink(ZoLogSink sink) {
  std::lock_guard<std::mutex> guard(gSinkMutex);
  // An empty sink is stored as null, which brings the default sink back. The test runs before the
  // move, so it still sees the caller's function.
  gSink = sink ? std::make_shared<ZoLogSink>(std::move(sink)) : nullptr;
}

// ---- Class log ----

void ZoNSLog::Zo_NSLogE(const char* file, const char* fun, int lin, std::string_view cust, int Typ,
                        int Levl) {
  classLine(Typ, Levl, kE, nullptr, 0, file, fun, lin, cust, 0, nullptr);
}

void ZoNSLog::Zo_NSLogE1(const char* file, const char* fun, int lin, std::string_view cust, int val, int He,
                         int Typ, int Levl) {
  // The array order is the print order, and its length is the count passed on the next line;
  // Zo_NSLogE2 to Zo_NSLogE8 keep the same rule.
  int v[] = {val};
  classLine(Typ, Levl, kE1, &kE1x, He, file, fun, lin, cust, 1, v);
}

void ZoNSLog::Zo_NSLogE2(const char* file, const char* fun, int lin, std::string_view cust, int val, int val2,
                         int He, int Typ, int Levl) {
  int v[] = {val, val2};
  classLine(Typ, Levl, kE2, &kE2x, He, file, fun, lin, cust, 2, v);
}

void ZoNSLog::Zo_NSLogE3(const char* file, const char* fun, int lin, std::string_view cust, int val, int val2,
                         int val3, int He, int Typ, int Levl) {
  // classLine only reads the array during the call, so a local one is enough.
  int v[] = {val, val2, val3};
  classLine(Typ, Levl, kE3, &kE3x, He, file, fun, lin, cust, 3, v);
}

void ZoNSLog::Zo_NSLogE4(const char* file, const char* fun, int lin, std::string_view cust, int val, int val2,
                         int val3, int val4, int He, int Typ, int Levl) {
  int v[] = {val, val2, val3, val4};
  classLine(Typ, Levl, kE4, &kE4x, He, file, fun, lin, cust, 4, v);
}

void ZoNSLog::Zo_NSLogE5(const char* file, const char* fun, int lin, std::string_view cust, int val, int val2,
                         int val3, int val4, int val5, int He, int Typ, int Levl) {
  int v[] = {val, val2, val3, val4, val5};
  classLine(Typ, Levl, kE5, &kE5x, He, file, fun, lin, cust, 5, v);
}

void ZoNSLog::Zo_NSLogE6(const char* file, const char* fun, int lin, std::string_view cust, int val, int val2,
                         int val3, int val4, int val5, int val6, int He, int Typ, int Levl) {
  int v[] = {val, val2, val3, val4, val5, val6};
  classLine(Typ, Levl, kE6, &kE6x, He, file, fun, lin, cust, 6, v);
}

void ZoNSLog::Zo_NSLogE7(const char* file, const char* fun, int lin, std::string_view cust, int val, int val2,
                         int val3, int val4, int val5, int val6, int val7, int He, int Typ, int Levl) {
  int v[] = {val, val2, val3, val4, val5, val6, val7};
  classLine(Typ, Levl, kE7, &kE7x, He, file, fun, lin, cust, 7, v);
}

void ZoNSLog::Zo_NSLogE8(const char* file, const char* fun, int lin, std::string_view cust, int val, int val2,
                         int val3, int val4, int val5, int val6, int val7, int val8, int He, int Typ,
                         int Levl) {
  // Eight is the most this log takes, and the count reaches classLine's default case.
  int v[] = {val, val2, val3, val4, val5, val6, val7, val8};
  classLine(Typ, Levl, kE8, &kE8x, He, file, fun, lin, cust, 8, v);
}

void ZoNSLog::Zo_NSLogEstr(const char* file, const char* fun, int lin, std::string_view cust,
                           std::string_view val, int Typ, int Levl) {
  // The copies add the NUL that a string_view may lack. They must outlive the textLine call,
  // because s holds pointers into them; they are made before the switches are checked, so a
  // silenced call pays for them too.
  std::string c(cust), a(val);
  const char* s[] = {a.c_str()};
  textLine(ZoLogStream::Class, Typ, Levl, kEstr, file, fun, lin, c.c_str(), 1, s);
}

void ZoNSLog::Zo_NSLogEstr2(const char* file, const char* fun, int lin, std::string_view cust,
                            std::string_view val, std::string_view val2, int Typ, int Levl) {
  std::string c(cust), a(val), b(val2);
  // The order here is the order in the line; the count passed below must equal the number of
  // entries.
  const char* s[] = {a.c_str(), b.c_str()};
  textLine(ZoLogStream::Class, Typ, Levl, kEstr2, file, fun, lin, c.c_str(), 2, s);
}

void ZoNSLog::Zo_NSLogEstr3(const char* file, const char* fun, int lin, std::string_view cust,
                            std::string_view val, std::string_view val2, std::string_view val3, int Typ,
                            int Levl) {
  // The name c is taken by the leading text, so the third value is d.
  std::string c(cust), a(val), b(val2), d(val3);
  const char* s[] = {a.c_str(), b.c_str(), d.c_str()};
  textLine(ZoLogStream::Class, Typ, Levl, kEstr3, file, fun, lin, c.c_str(), 3, s);
}

void ZoNSLog::Zo_SetDebugFlag(int debugFlag, int levelFlag) {
  // Goes straight to emit() without asking gate(), so the change is reported even while the log is
  // off or is being switched off. The two labels in the format mean "function name" and "line
  // number".
  emit(ZoLogStream::Class,
       format("[函数名:%s][行号:%d]     Setmocdebugflag  %d   %d", __func__, __LINE__, debugFlag, levelFlag));
  // Two separate stores: a call on another thread between them sees the new debug flag with the
  // old level.
  gClassLog.debug.store(debugFlag);
  gClassLog.level.store(levelFlag);
}

// Gives the debug flag alone; the level cannot be read back through this call.
int ZoNSLog::Zo_GetDebugFlag() { return gClassLog.debug.load(); }

// Does nothing: calls to it print no line, whatever the switches are set to.
void ZoNSLog::Zo_NSLogV(const char*, const char*, int, std::string_view, int, int, int) {}

// ---- Function log ----

void Zo_LogE(const char* file, const char* fun, int lin, const char* text, int Typ, int Levl) {
  // Without values there is nothing to show in hexadecimal, hence the null table and the he of 0.
  functionLine(Typ, Levl, kF, nullptr, 0, file, fun, lin, text, 0, nullptr);
}

void Zo_LogE1(const char* file, const char* fun, int lin, const char* text, int v1, int He, int Typ,
              int Levl) {
  // Same packing as in the class log: array length, count and the number of values in kF1 and kF1x
  // must agree.
  int v[] = {v1};
  functionLine(Typ, Levl, kF1, &kF1x, He, file, fun, lin, text, 1, v);
}

void Zo_LogE2(const char* file, const char* fun, int lin, const char* text, int v1, int v2, int He, int Typ,
              int Levl) {
  int v[] = {v1, v2};
  functionLine(Typ, Levl, kF2, &kF2x, He, file, fun, lin, text, 2, v);
}

void Zo_LogE3(const char* file, const char* fun, int lin, const char* text, int v1, int v2, int v3, int He,
              int Typ, int Levl) {
  int v[] = {v1, v2, v3};
  functionLine(Typ, Levl, kF3, &kF3x, He, file, fun, lin, text, 3, v);
}

void Zo_LogE4(const char* file, const char* fun, int lin, const char* text, int v1, int v2, int v3, int v4,
              int He, int Typ, int Levl) {
  int v[] = {v1, v2, v3, v4};
  functionLine(Typ, Levl, kF4, &kF4x, He, file, fun, lin, text, 4, v);
}

void Zo_LogE5(const char* file, const char* fun, int lin, const char* text, int v1, int v2, int v3, int v4,
              int v5, int He, int Typ, int Levl) {
  int v[] = {v1, v2, v3, v4, v5};
  functionLine(Typ, Levl, kF5, &kF5x, He, file, fun, lin, text, 5, v);
}

void Zo_LogE6(const char* file, const char* fun, int lin, const char* text, int v1, int v2, int v3, int v4,
              int v5, int v6, int He, int Typ, int Levl) {
  int v[] = {v1, v2, v3, v4, v5, v6};
  functionLine(Typ, Levl, kF6, &kF6x, He, file, fun, lin, text, 6, v);
}

void Zo_LogE7(const char* file, const char* fun, int lin, const char* text, int v1, int v2, int v3, int v4,
              int v5, int v6, int v7, int He, int Typ, int Levl) {
  // Seven is the limit of this log, one fewer than in the class log, and is handled by
  // functionLine's default case.
  int v[] = {v1, v2, v3, v4, v5, v6, v7};
  functionLine(Typ, Levl, kF7, &kF7x, He, file, fun, lin, text, 7, v);
}

void Zo_LogEstr(const char* file, const char* fun, int lin, const char* text, const char* s1, int Typ,
                int Levl) {
  // The pointer is passed on without a copy, so it must stay valid until the call returns; null
  // prints as "(null)".
  const char* s[] = {s1};
  textLine(ZoLogStream::Function, Typ, Levl, kFstr, file, fun, lin, text, 1, s);
}

void Zo_LogEstr2(const char* file, const char* fun, int lin, const char* text, const char* s1, const char* s2,
                 int Typ, int Levl) {
  const char* s[] = {s1, s2};
  textLine(ZoLogStream::Function, Typ, Levl, kFstr2, file, fun, lin, text, 2, s);
}

void Zo_LogEstr3(const char* file, const char* fun, int lin, const char* text, const char* s1, const char* s2,
                 const char* s3, int Typ, int Levl) {
  const char* s[] = {s1, s2, s3};
  textLine(ZoLogStream::Function, Typ, Levl, kFstr3, file, fun, lin, text, 3, s);
}

void Zo_LogEstr4(const char* file, const char* fun, int lin, const char* text, const char* s1, const char* s2,
                 const char* s3, const char* s4, int Typ, int Levl) {
  // Four texts exist only in the function log; the count of 4 reaches textLine's default case.
  const char* s[] = {s1, s2, s3, s4};
  textLine(ZoLogStream::Function, Typ, Levl, kFstr4, file, fun, lin, text, 4, s);
}

void Zo_SetDebugFlag(int debugFlag, int levelFlag) {
  // Reported past gate() like the class log's change, and before the new values are stored. The
  // file is printed with whatever path the compiler was given.
  emit(ZoLogStream::Function, format("(%s%d)%s: \n\tSetDebugFlag  %d      %d   ", __FILE__, __LINE__,
                                     __func__, debugFlag, levelFlag));
  // Touches the function log only; the class log has to be switched through
  // ZoNSLog::Zo_SetDebugFlag.
  gFunctionLog.debug.store(debugFlag);
  gFunctionLog.level.store(levelFlag);
}

// Reads the function log's flag, which can differ from what ZoNSLog::Zo_GetDebugFlag returns.
int Zo_GetLogDebugFlag() { return gFunctionLog.debug.load(); }
