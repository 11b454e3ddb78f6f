// zo-cli lkcs-initstr (also `zo-cli initstr --lkcs`): prints the LKCS server string for a list of
// server names: `zo-cli lkcs-initstr HOST... [--key K]`.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/common/registry.h"
#include "transport/lkcs/LKCS_API.h"

namespace {

int run(int argc, char** argv) {
  std::string names, key;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--lkcs") == 0) continue;
    if (strcmp(argv[i], "--key") == 0 && i + 1 < argc) {
      key = argv[++i];
      continue;
    }
    names += argv[i];
    names += ',';  // every name ends at ','
  }
  if (names.empty()) {
    fprintf(stderr, "usage: zo-cli lkcs-initstr HOST... [--key K]\n");
    return 2;
  }
  char out[2048];
  if (LKCS_EncodeServerString(names.c_str(), key.c_str(), out, sizeof out) < 0) {
    fprintf(stderr, "lkcs-initstr: server list too long\n");
    return 1;
  }
  printf("%s\n", out);
  return 0;
}

}  // namespace

ZO_TOOL_ENTRY("lkcs-initstr", "print the LKCS server string for HOST... [--key K]", run);
