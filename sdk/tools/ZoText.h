// Usage: `name = zoFieldText(record.aszName, sizeof record.aszName);`
//
// The texts of a camera's fixed-size reply fields. A field holds UTF-8 up to its first NUL or, when
// it is full, up to its width; nothing past the width is ever read. A camera that cuts a long text
// to its field may cut inside a character: that character is left out, the whole ones before it
// are kept. Any other byte that is not UTF-8 makes the field read as "": a text in another
// encoding is shown as nothing rather than as noise, and is never sent back to the camera altered.
#pragma once

#include <cstddef>
#include <string>

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool zoIsValidUtf8(const char* bytes, size_t length);

// The field's text as described above.
std::string zoFieldText(const char* field, size_t width);

// The field's bytes up to its first NUL or its width, not decoded: what protocol checks compare.
std::string zoFieldBytes(const char* field, size_t width);
