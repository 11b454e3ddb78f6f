// The page's list of devices found by a LAN search, numbered from 1 in order of arrival, one row
// per UID, with a check mark per row.
//
// Answers come on the search's receive threads. Each is copied there and posted to the main queue,
// where it is checked and deduplicated, so the list itself is touched by the main thread only.
// A UID that is not 1 to 31 letters, digits or "-" is not listed (it could name a folder outside
// the storage folders, or be cut by the camera); it is logged.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/Ports.h"
#include "platform/scheduler.h"

namespace zo::devices {

using zo::app::SearchAnswer;

class LanList {
 public:
  static constexpr int64_t kStartDelayMs = 100;              // presses within this time start one search
  static constexpr int64_t kNoAnswerMs = 5000;               // then the page says that no device answered
  static constexpr size_t kMaxUid = zo::app::kMaxAnswerUid;  // the camera keeps 31 bytes of a UID
  static constexpr size_t kMaxRows = 4096;                   // a flood of distinct UIDs stops listing here
  static constexpr size_t kMaxLoggedRefusals = 64;           // unusable UIDs logged per search

  enum class State { Idle, Starting, Searching, NoAnswer, Answered };

  LanList(zo::Scheduler& mainQueue, zo::app::LanSearchFactory factory);
  ~LanList();
  LanList(const LanList&) = delete;
  LanList& operator=(const LanList&) = delete;

  // "搜索": empties the list and its checks at once and starts the search a moment later; a press
  // while a start is pending does nothing.
  void search();
  // The page is left: the search ends and answers still on their way are dropped.
  void stop();
  // One answer; any thread.
  void receive(const SearchAnswer& answer);

  static bool acceptableUid(const std::string& uid);

  State state() const { return state_; }
  const std::vector<SearchAnswer>& rows() const { return rows_; }
  bool isChecked(size_t row) const { return row < checked_.size() && checked_[row]; }
  // A check click; a row that no longer exists is ignored.
  void setChecked(size_t row, bool checked);
  // "选择全部": every row checked, or, when all were, none.
  void selectAll();
  void clearChecks();
  std::vector<SearchAnswer> checkedRows() const;

  // Runs on the main thread after every change of rows, checks or state.
  std::function<void()> changed;

 private:
  void begin();
  void onMain(const SearchAnswer& answer, uint64_t generation);
  void notify();

  zo::Scheduler& mainQueue_;
  zo::app::LanSearchFactory factory_;
  std::unique_ptr<zo::app::LanSearch> search_;
  State state_ = State::Idle;
  std::vector<SearchAnswer> rows_;
  std::vector<bool> checked_;
  std::set<std::string> refused_;  // unusable UIDs logged in this search
  zo::TimerId startTimer_ = 0, quietTimer_ = 0;
  std::atomic<uint64_t> generation_{0};  // answers of an older search are dropped
  std::shared_ptr<LanList*> self_;       // read on the main thread only
};

}  // namespace zo::devices
