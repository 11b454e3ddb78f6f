/*
 * Checks dotted IPv4 text with sscanf, then separators and ranges.
 */
#include "platform/ipv4_text.h"

#include <cstdio>
#include <initializer_list>

namespace zo {

int checkIPv4Text(const char* text) {
  if (!text) return -1;
  int a, b, c, d;
  char s1, s2, s3;
  if (std::sscanf(text, "%d%c%d%c%d%c%d", &a, &s1, &b, &s2, &c, &s3, &d) != 7) return -1;
  if (s1 != '.' || s2 != '.' || s3 != '.') return -1;
  // As unsigned, -1 becomes 4294967295, so one comparison rejects both ends.
  for (int v : {a, b, c, d})
    if (static_cast<unsigned>(v) > 255u) return -1;
  return 0;
}

}  // namespace zo
