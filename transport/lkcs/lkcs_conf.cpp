// LKCS_LogWrite and the configuration file operations. Lines are read in pieces of at most 2047
// characters; a rewrite goes through a private temporary file (mkstemp) in the file's own folder
// and replaces the file with rename, so a failure never leaves it half-written.
#include "transport/lkcs/lkcs_conf.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "transport/lkcs/LKCS_API.h"

namespace lkcs {
namespace {

// fgets gets this size, so a longer line arrives in several pieces and each piece is parsed as a
// line of its own.
constexpr size_t kLine = 2048;       // 2047 characters and the terminator
constexpr size_t kLogMessage = 246;  // message characters per log line

// Strips blanks and tabs at both ends and also CR and LF at the tail, so files with Windows line
// ends parse the same way.
std::string trim(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  size_t n = strlen(s);
  while (n && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == '\n')) --n;
  return std::string(s, n);
}

// The shortest lines that count are like "[a]" and "k=v"; anything under three characters after
// trimming is passed over, blank lines included.
bool isComment(const std::string& t) { return t.size() < 3 || t[0] == '#'; }

// Section name of a header line, or false.
bool header(const std::string& t, std::string* name) {
  // isComment has to come first: it rejects empty text, on which front() and back() are undefined.
  if (isComment(t) || t.front() != '[' || t.back() != ']') return false;
  *name = trim(t.substr(1, t.size() - 2).c_str());
  return true;
}

bool keyLine(const std::string& t, std::string* key, std::string* value) {
  if (isComment(t)) return false;
  // The split is at the first '=', so "url=a=b" gives key "url" and value "a=b".
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  *key = trim(t.substr(0, eq).c_str());
  *value = trim(t.c_str() + eq + 1);
  return true;
}

bool same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Finds the value of `key` in `section`; false when absent.
bool findValue(FILE* f, const char* section, const char* key, std::string* value) {
  char line[kLine];
  bool in = false;
  while (fgets(line, sizeof line, f)) {
    std::string t = trim(line), name, k, v;
    if (header(t, &name)) {
      in = same(name, section);
    } else if (in && keyLine(t, &k, &v) && same(k, key)) {
      *value = v;
      return true;
    }
  }
  return false;
}

// Rewrites `path` with `key` set to `value` (or removed when value is null).
int rewrite(const char* path, const char* section, const char* key, const char* value) {
  std::string dir = ".";
  // rename works only within one file system, hence the file's own folder: "a/b.conf" gives "a",
  // "/b.conf" gives "/", and a bare name gives ".".
  if (const char* slash = strrchr(path, '/')) dir = slash == path ? "/" : std::string(path, slash - path);
  std::string tmpl = dir + "/.conf.XXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return -1;
  FILE* out = fdopen(fd, "w");
  if (!out) {
    close(fd);
    unlink(tmpl.c_str());
    return -1;
  }
  FILE* in = fopen(path, "r");
  struct stat st {};
  bool existed = in && fstat(fileno(in), &st) == 0;
  // endsWithNewline starts true so that an empty or missing file does not begin with a blank line.
  bool inSection = false, sectionSeen = false, done = false, endsWithNewline = true;
  std::string keyText = value ? std::string(key) + "=" + value + "\n" : "";
  char line[kLine];
  while (in && fgets(line, sizeof line, in)) {
    size_t n = strlen(line);
    endsWithNewline = n && line[n - 1] == '\n';
    std::string t = trim(line), name, k, v;
    if (!done && header(t, &name)) {
      if (inSection) {
        // The wanted section ends here without the key: a write adds it, a delete has nothing to do.
        if (value) fputs(keyText.c_str(), out);
        done = true;
      }
      // Once the key is dealt with, no section counts as wanted, so later sections of the same
      // name are copied unchanged.
      inSection = !done && same(name, section);
      sectionSeen |= inSection;
    } else if (!done && inSection && keyLine(t, &k, &v) && same(k, key)) {
      if (value) fputs(keyText.c_str(), out);
      done = true;
      // Skips the copy below, which drops the old line; for a delete that is the whole change.
      continue;
    }
    fputs(line, out);
  }
  // Reached when the wanted section is the last one or is absent. A file ending in "a=1" without a
  // newline gets one first, or the new text would join that line.
  if (!done && value) {
    if (!endsWithNewline) fputc('\n', out);
    if (!sectionSeen) fprintf(out, "[%s]\n", section);
    fputs(keyText.c_str(), out);
  }
  if (in) fclose(in);
  // The data must reach the disk before the rename, or a power loss could leave the new name on an
  // empty file.
  bool ok = fflush(out) == 0 && fsync(fileno(out)) == 0;
  // mkstemp creates the file readable by its owner only, so the old permissions are put back, or
  // 0644 for a new file.
  if (ok) fchmod(fileno(out), existed ? (st.st_mode & 07777) : 0644);
  // fclose stands first in the expression so that the stream is closed even after a failed flush.
  ok = fclose(out) == 0 && ok;
  if (!ok || rename(tmpl.c_str(), path) != 0) {
    unlink(tmpl.c_str());
    return -1;
  }
  return 0;
}

}  // namespace

void logWriteAt(const char* dir, const std::tm& t, const char* message) {
  char path[4096];
  // Day and hour name the file: the 7th at 15:20 goes to "0715.log". The name returns each month,
  // and append mode then adds to the old file.
  snprintf(path, sizeof path, "%s/%02d%02d.log", dir, t.tm_mday, t.tm_hour);
  FILE* f = fopen(path, "a+");
  if (!f) return;
  fprintf(f, "[%04d-%02d-%02d ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  fprintf(f, "%02d:%02d:%02d]", t.tm_hour, t.tm_min, t.tm_sec);
  fprintf(f, "Loging - %.*s\n", static_cast<int>(kLogMessage), message);
  fclose(f);
}

}  // namespace lkcs

void LKCS_LogWrite(const char* dir, const char* format, ...) {
  if (!dir || !format) return;
  char message[lkcs::kLogMessage + 1];
  va_list ap;
  va_start(ap, format);
  vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  time_t now = time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  lkcs::logWriteAt(dir, t, message);
}

int LKCS_ConfRead(const char* path, const char* section, const char* key, const char* format, ...) {
  if (!path || !section || !key || !format) return -1;
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  std::string value;
  bool found = lkcs::findValue(f, section, key, &value);
  fclose(f);
  if (!found) return 0;
  va_list ap;
  va_start(ap, format);
  int n = vsscanf(value.c_str(), format, ap);
  va_end(ap);
  // vsscanf gives EOF for an empty value; that is reported as 0, the same as a missing key, and
  // leaves -1 for bad arguments or an unreadable file.
  return n < 0 ? 0 : n;
}

int LKCS_ConfSection(const char* path, const char* section, char* out, size_t outSize) {
  if (!path || !section || !out || outSize == 0) return -1;
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  std::string text;
  char line[lkcs::kLine];
  bool in = false, exists = false;
  while (fgets(line, sizeof line, f)) {
    std::string t = lkcs::trim(line), name, k, v;
    if (lkcs::header(t, &name)) {
      in = lkcs::same(name, section);
      exists |= in;
    } else if (in && lkcs::keyLine(t, &k, &v)) {
      text += std::string(section) + " " + k + " " + v + "\n";
    }
  }
  fclose(f);
  // The result is appended to the string already in `out`, so the caller must pass it terminated.
  // With outSize 16 and "abc" inside, 13 bytes remain, terminator included.
  size_t used = strnlen(out, outSize - 1);
  snprintf(out + used, outSize - used, "%s", text.c_str());
  return exists ? 1 : 0;
}

int LKCS_ConfWrite(const char* path, const char* section, const char* key, const char* format, ...) {
  if (!path || !section || !key || !format) return -1;
  char value[lkcs::kLine];
  va_list ap;
  va_start(ap, format);
  vsnprintf(value, sizeof value, format, ap);
  va_end(ap);
  return lkcs::rewrite(path, section, key, value);
}

int LKCS_ConfDelete(const char* path, const char* section, const char* key) {
  if (!path || !section || !key) return -1;
  // A null value selects removal. A key that is not there also gives 0, as the file is simply
  // rewritten unchanged.
  return lkcs::rewrite(path, section, key, nullptr);
}
