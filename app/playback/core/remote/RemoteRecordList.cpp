/*
 * Gathers the entries of one search's list packets and copies them to the shown list when the
 * packet flagged last arrives; the returned Step tells the caller when to reload.
 */
#include "app/playback/core/remote/RemoteRecordList.h"

#include <algorithm>

namespace zo::remote {

void RemoteRecordList::begin(bool alarmOnly) {
  clear();
  alarmOnly_ = alarmOnly;
}

void RemoteRecordList::clear() {
  gathered_.clear();
  shown_.clear();
  unreadable_ = 0;
}

RemoteRecordList::Step RemoteRecordList::add(const RecordListReply& packet) {
  Step step;
  if (packet.startsList) {
    gathered_.clear();
    shown_.clear();
    step.reload = true;
  }
  for (const RecordListEntry& entry : packet.entries) {
    auto item = itemForEntry(entry);
    if (!item) {
      ++unreadable_;
      continue;
    }
    // The type itself decides, never its (translated) name.
    if (alarmOnly_ && item->eventType != OnlineVideoItem::kAlarmType) continue;
    gathered_.push_back(std::move(*item));
  }
  if (packet.isLast) {
    gathered_.erase(
        std::remove_if(gathered_.begin(), gathered_.end(),
                       [](const OnlineVideoItem& i) { return !isListedDuration(i.durationSeconds()); }),
        gathered_.end());
    // A copy, so gathered_ keeps its entries: another packet without the start flag would add to
    // them instead of beginning an empty list.
    shown_ = gathered_;
    step.reload = step.finished = true;
  }
  return step;
}

}  // namespace zo::remote
