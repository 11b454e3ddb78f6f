/*
 * Copies a DevItem's text columns into a ShellDevice, turning the quality, region and fit texts
 * into typed values.
 */
#include "app/model/DeviceRow.h"

#include <string>

namespace zo::model {

zo::app::ShellDevice rowOf(const DevItem& n) {
  zo::app::ShellDevice r;
  r.dev_uid = n.dev_uid;
  r.dev_nickname = n.dev_nickname;
  r.dev_name = n.dev_name;
  r.dev_pwd = n.dev_pwd;
  r.view_acc = n.view_acc;
  r.view_pwd = n.view_pwd;
  r.channel = n.channel;
  try {
    // stoi throws on empty, non-numeric or out-of-range text, but "1abc" still reads as 1.
    r.video_quality = std::stoi(n.video_quality);
  } catch (...) {
    r.video_quality = 1;
  }
  r.regionName = n.regionName;
  r.isTheRegion = n.isNodeAsRegion();
  r.fatherRegion = n.fatherRegion;
  r.isAutoSize = n.isAutoSize == "1";
  return r;
}

}  // namespace zo::model
