/*
 * Runs a LAN search and turns its answers into a checkable list. A press empties the list and arms
 * a short timer, which replaces the old search with a new one. Answers arrive on other threads and
 * are posted to the main queue, where they are filtered and appended. A generation number, raised
 * by each new search and each stop, marks older answers as stale.
 */
#include "app/devices/core/LanList.h"

#include <algorithm>
#include <cstdio>

namespace zo::devices {

namespace {
// A UID from the network as it may be printed: printable ASCII only, at most 64 characters.
std::string printable(const std::string& s) {
  std::string out;
  for (char c : s.substr(0, 64)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  return out;
}
}  // namespace

// Queued tasks hold a copy of self_ rather than this; the destructor nulls the shared pointer, so
// a task that runs later finds null and does nothing.
LanList::LanList(zo::Scheduler& mainQueue, zo::app::LanSearchFactory factory)
    : mainQueue_(mainQueue), factory_(std::move(factory)), self_(std::make_shared<LanList*>(this)) {}

LanList::~LanList() {
  *self_ = nullptr;
  stop();
}

bool LanList::acceptableUid(const std::string& uid) { return zo::app::usableAnswerUid(uid); }

void LanList::search() {
  if (state_ == State::Starting) return;
  ++generation_;
  rows_.clear();
  checked_.clear();
  refused_.clear();
  state_ = State::Starting;
  notify();
  auto self = self_;
  startTimer_ = mainQueue_.after(kStartDelayMs, [self] {
    if (*self) (*self)->begin();
  });
}

void LanList::begin() {
  startTimer_ = 0;
  // The old search kept running through the start delay; it must end before its object is
  // replaced.
  if (search_) search_->stop();
  search_ = factory_ ? factory_() : nullptr;
  state_ = State::Searching;
  auto self = self_;
  quietTimer_ = mainQueue_.after(kNoAnswerMs, [self] {
    LanList* list = *self;
    if (!list || list->state_ != State::Searching) return;
    list->quietTimer_ = 0;
    list->state_ = State::NoAnswer;
    list->notify();
  });
  if (search_) {
    uint64_t generation = generation_;
    search_->start([this, generation](const SearchAnswer& answer) {
      if (generation_ == generation) receive(answer);
    });
  }
  notify();
}

void LanList::stop() {
  ++generation_;
  // The search's callback holds a bare this, so the search has to be stopped before the members go
  // away.
  if (search_) search_->stop();  // returns once no answer is being reported
  search_.reset();
  mainQueue_.cancel(startTimer_);
  mainQueue_.cancel(quietTimer_);
  startTimer_ = quietTimer_ = 0;
  if (state_ != State::Idle && *self_) {
    state_ = State::Idle;
  }
}

void LanList::receive(const SearchAnswer& answer) {
  uint64_t generation = generation_;
  auto self = self_;
  mainQueue_.post([self, answer, generation] {
    if (*self) (*self)->onMain(answer, generation);
  });
}

void LanList::onMain(const SearchAnswer& answer, uint64_t generation) {
  // Checked again on the main thread, because a search or stop may have come between posting and
  // running.
  if (generation != generation_ || state_ == State::Idle || state_ == State::Starting) return;
  if (!acceptableUid(answer.uid)) {
    // Logged once per UID and search (each request is answered again, by broadcast and multicast),
    // and a flood of distinct ones only up to a limit.
    if (refused_.size() >= kMaxLoggedRefusals || !refused_.insert(answer.uid).second) return;
    std::fprintf(stderr, "devices: LAN answer from %s with an unusable UID \"%s\" not listed\n",
                 printable(answer.ip).c_str(), printable(answer.uid).c_str());
    return;
  }
  bool known =
      std::any_of(rows_.begin(), rows_.end(), [&](const SearchAnswer& r) { return r.uid == answer.uid; });
  // The first answer for a UID wins; the same UID from another address changes nothing.
  if (known || rows_.size() >= kMaxRows) return;
  rows_.push_back(answer);
  // Rows and checks grow together, since checkedRows indexes both with one number.
  checked_.push_back(false);
  state_ = State::Answered;
  notify();
}

void LanList::setChecked(size_t row, bool checked) {
  if (row >= rows_.size()) return;
  checked_[row] = checked;
}

void LanList::selectAll() {
  // With one of three rows checked this checks all three; pressed again, it clears them.
  bool all = std::all_of(checked_.begin(), checked_.end(), [](bool c) { return c; });
  std::fill(checked_.begin(), checked_.end(), !all);
  notify();
}

void LanList::clearChecks() {
  std::fill(checked_.begin(), checked_.end(), false);
  notify();
}

std::vector<SearchAnswer> LanList::checkedRows() const {
  std::vector<SearchAnswer> out;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (checked_[i]) out.push_back(rows_[i]);
  return out;
}

void LanList::notify() {
  if (changed) changed();
}

}  // namespace zo::devices
