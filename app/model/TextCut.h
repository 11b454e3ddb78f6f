// Usage: `label = zo::model::cutToUtf16Units(name, 15);` (UTF-8 in, UTF-8 out).
//
// Cuts of texts shown in fixed-width places, counted in UTF-16 units as the interface's text
// fields count them: a character outside the Basic Multilingual Plane (an emoji, a rare ideograph)
// counts 2. A cut never splits such a character (its surrogate pair) nor a UTF-8 sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zo::model {

// The text's length in UTF-16 units. A byte that starts no valid UTF-8 sequence counts 1.
size_t utf16Length(std::string_view utf8);

// The longest start of `utf8` that is at most `maxUnits` UTF-16 units long and ends on a
// character boundary: a character of 2 units that would end past `maxUnits` is left out whole.
std::string cutToUtf16Units(std::string_view utf8, size_t maxUnits);

}  // namespace zo::model
