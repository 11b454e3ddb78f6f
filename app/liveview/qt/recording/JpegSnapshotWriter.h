// The live page's snapshot writer: a camera's RGB picture as JPEG data at quality 90, written
// atomically (a temporary file renamed into place) under the name it is given, which ends in
// ".png" as the other pages expect.
#pragma once

#include <string>

#include "sdk/control/ZoCamera.h"

namespace zo::liveview {

// False, with nothing written, for a picture whose bytes do not cover its size or a failed write.
bool writeJpegSnapshot(const ZoRgbImage& picture, const std::string& path);

}  // namespace zo::liveview
