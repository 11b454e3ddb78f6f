// The one lenient check of dotted IPv4 text shared by the transports and the SDK.
#pragma once

namespace zo {

// 0 when the text reads as four decimal numbers separated by '.' (as "%d%c%d%c%d%c%d" reads it:
// leading blanks and signs allowed, characters after the fourth number ignored), each 0..255;
// else -1.
int checkIPv4Text(const char* text);

}  // namespace zo
