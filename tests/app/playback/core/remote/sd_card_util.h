// The SD card of the remote page's end-to-end tests: three solid-colour H.264 recordings of `day`
// ("yyyyMMdd") in `dir`, red at 10:00:00 (`redSeconds` long, for seeking), green at 10:02:00 (an
// alarm recording, "_A") and blue at 10:04:00 (3 s each), as the simulated camera's --sd reads them.
#pragma once

#include <cstdlib>
#include <string>

namespace zo::remote::test {

inline bool writeSdCard(const std::string& dir, const std::string& day, int redSeconds = 3) {
  const char* colours[] = {"red", "green", "blue"};
  const std::string names[] = {day + "100000", day + "100200_A", day + "100400"};
  for (int i = 0; i < 3; ++i) {
    const std::string command = "ffmpeg -v error -y -f lavfi -i color=c=" + std::string(colours[i]) +
                                ":s=160x96:r=25 -t " + std::to_string(i == 0 ? redSeconds : 3) +
                                " -c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -bsf:v "
                                "h264_mp4toannexb -f h264 '" +
                                dir + "/" + names[i] + ".h264'";
    if (std::system(command.c_str()) != 0) return false;
  }
  return true;
}

}  // namespace zo::remote::test
