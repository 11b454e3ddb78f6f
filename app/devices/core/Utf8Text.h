// Walking UTF-8 text by character. A byte that does not start a well-formed sequence counts as one
// character of its own (U+FFFD), so bad text is never lost or read past its end.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zo::devices {

void forEachCodePoint(std::string_view text, const std::function<void(char32_t, std::string_view)>& each);

}  // namespace zo::devices
