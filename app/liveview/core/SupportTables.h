// The two comparisons of machine model numbers and system versions, as pure functions. The client
// itself decides whether it can draw live video from its GL probe and whether it draws at high
// density from the screen's pixel ratio, both made once at start-up; these remain for callers that
// compare model numbers ("11,1" against a minimum "9,1") or dotted versions.
#pragma once

#include <string>

namespace zo::liveview {

// Whether `model` ("11,1") reaches `minimum` ("9,1"): both numbers at least the minimum's
// (leading digits of each part, 0 without any).
bool modelReaches(const std::string& model, const std::string& minimum);
// Whether no component of `version` is below the same component of `base` (compared one by one,
// so "11.0" is below "10.11"). A missing component counts as 0; an empty version or base is NO.
bool versionReaches(const std::string& version, const std::string& base);

}  // namespace zo::liveview
