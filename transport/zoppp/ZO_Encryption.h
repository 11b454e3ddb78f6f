// Coding of the server list stored in init strings: every plain printable character becomes a
// pair of letters. The table is this stack's own; ZO_EncStr makes strings that ZO_DecStr reads.
#pragma once

#include <string>

namespace zo::p2p {

// Builds the table once (later calls do nothing until ZO_StrCoderDeInit).
void ZO_StrCoderInit();
void ZO_StrCoderDeInit();
// Stored text -> plain text (half as long; an odd last character is ignored). False when a pair
// is not in the table; out is then left empty.
bool ZO_DecStr(const char* stored, std::string& out);
// Plain printable text -> stored text. Characters outside 0x20..0x7E are skipped.
std::string ZO_EncStr(const std::string& plain);

}  // namespace zo::p2p
