/*
 * Keeps one table of named entries, which Registrar objects fill during static initialization, and
 * runs the entry that argv[1] names.
 */
#include "tools/common/registry.h"

#include <cstdio>

namespace zo::tools {

std::map<std::string, Entry>& entries() {
  // Built on the first call, so registrars in other files can insert whatever order those files
  // are initialized in.
  static std::map<std::string, Entry> all;
  return all;
}

int runEntry(const char* tool, int argc, char** argv) {
  auto& all = entries();
  if (argc >= 2) {
    auto it = all.find(argv[1]);
    if (it != all.end()) return it->second.run(argc - 1, argv + 1);
    std::fprintf(stderr, "%s: unknown mode '%s'\n\n", tool, argv[1]);
  }
  std::fprintf(stderr, "usage: %s MODE [ARGS...]\n\nmodes:\n", tool);
  for (const auto& [name, entry] : all)
    std::fprintf(stderr, "  %-14s %s\n", name.c_str(), entry.help.c_str());
  return 2;
}

std::vector<std::vector<std::string>> commandLists(int argc, char** argv, int first) {
  // Words `a ; b` give {a} and {b}; a trailing `;` leaves an empty last list.
  std::vector<std::vector<std::string>> lists(1);
  for (int i = first; i < argc; ++i) {
    if (std::string(argv[i]) == ";")
      lists.emplace_back();
    else
      lists.back().push_back(argv[i]);
  }
  return lists;
}

}  // namespace zo::tools
