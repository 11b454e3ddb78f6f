// Self-registering modes (zo-sim) and commands (zo-cli). A file defines one or more with
//   ZO_TOOL_ENTRY(name, "one-line help", fn)   where fn is int(int argc, char** argv)
// argv[0] is the mode or command name; the rest are its own arguments.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zo::tools {

struct Entry {
  std::string help;
  std::function<int(int, char**)> run;
};

std::map<std::string, Entry>& entries();

struct Registrar {
  Registrar(const char* name, const char* help, std::function<int(int, char**)> run) {
    entries()[name] = Entry{help, std::move(run)};
  }
};

// The words from argv[first] on, in lists separated by ";" words (one list when there is none):
// the commands of an entry that runs several on one session.
std::vector<std::vector<std::string>> commandLists(int argc, char** argv, int first);

// Runs argv[1] as an entry; prints the list on no or an unknown name. Returns the exit code.
int runEntry(const char* tool, int argc, char** argv);

}  // namespace zo::tools

#define ZO_TOOL_CAT2(a, b) a##b
#define ZO_TOOL_CAT(a, b) ZO_TOOL_CAT2(a, b)
#define ZO_TOOL_ENTRY(name, help, fn) \
  static ::zo::tools::Registrar ZO_TOOL_CAT(zo_tool_registrar_, __LINE__)(name, help, fn)
