/*
 * Connects the search's plain function callback to one object through the global gCurrent.
 * search2() installs the object and then starts the search; an answer passes through
 * ZoSearch_OnResult to callback(), which drops repeated UIDs and calls the delegate with both
 * mutexes still held. stop() and the destructor clear gCurrent before they end the search, so a
 * late answer finds no object.
 */
#include "sdk/tools/ZoSearchSDK.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sdk/tools/Zo_Log.h"
#include "sdk/tools/callbackSearch.h"

namespace {

// The object that called search2() last. Lock order: gCurrentMutex, then an object's mutex_.
std::recursive_mutex gCurrentMutex;  // guards gCurrent; held while a result is reported
ZoSearchSDK* gCurrent = nullptr;

}  // namespace

void ZoSearch_OnResult(const char* uid, const char* /*mac*/, const char* ip, int port, const char* name,
                       const char* version) {
  std::lock_guard<std::recursive_mutex> guard(gCurrentMutex);
  if (gCurrent) gCurrent->callback(uid, ip, port, name, version);
}

ZoSearchSDK::~ZoSearchSDK() {
  std::lock_guard<std::recursive_mutex> guard(gCurrentMutex);
  // Destroying an object that is no longer current leaves the newer object's search running.
  if (gCurrent == this) {
    gCurrent = nullptr;
    end_search();
  }
}

void ZoSearchSDK::search2() {
  {
    std::lock_guard<std::recursive_mutex> guard(gCurrentMutex);
    gCurrent = this;
    // Taken second, as the lock order asks. The list is emptied before the start, so devices
    // already known are reported again.
    std::lock_guard<std::recursive_mutex> own(mutex_);
    deviceListUid_.clear();
  }
  // Not under gCurrentMutex: a start may wait for a stopped search's threads, and one of them
  // may be reporting through ZoSearch_OnResult.
  start_search(ZoSearch_OnResult);
}

void ZoSearchSDK::stop() {
  {
    std::lock_guard<std::recursive_mutex> guard(gCurrentMutex);
    gCurrent = nullptr;
  }
  // Called with gCurrentMutex released, so a receive thread waiting for it can go on and find
  // gCurrent null.
  end_search();
}

void ZoSearchSDK::callback(const char* uid, const char* ip, int port, const char* name, const char* version) {
  if (uid == nullptr) return;
  ZoNSLog::Zo_NSLogEstr(__FILE__, __func__, __LINE__, "search", uid, 1, 0);
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (std::find(deviceListUid_.begin(), deviceListUid_.end(), uid) != deviceListUid_.end()) return;
  // Recorded even without a delegate: one set later hears of this UID only after the next
  // search2().
  deviceListUid_.emplace_back(uid);
  if (delegate_)
    delegate_->receiveSearchResult(uid, ip ? ip : "", port, name ? name : "", version ? version : "");
}

int ZoSearchSDK::Wol_WakeUp(const std::string& mac) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Empty parts count too: "aa::bb" gives three parts, and a text without a colon gives one.
  for (;;) {
    size_t colon = mac.find(':', start);
    parts.push_back(mac.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "mac parts", int(parts.size()), 0, 1, 0);
  if (parts.size() != 6) return -1;
  uint8_t bytes[6];
  // Reads hex digits up to the first other character and keeps the low eight bits; a part without
  // digits gives 0.
  for (int i = 0; i < 6; ++i) bytes[i] = uint8_t(std::strtoul(parts[size_t(i)].c_str(), nullptr, 16));
  ZoNSLog::Zo_NSLogE6(__FILE__, __func__, __LINE__, "mac", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                      bytes[5], 1, 1, 0);
  Wol_wakeUpStart(bytes);
  return 6;
}

void ZoSearchSDK::setDelegate(OnSearchResult* delegate) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  delegate_ = delegate;
}

OnSearchResult* ZoSearchSDK::delegate() const {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return delegate_;
}

// Returns a copy, so the caller can walk it while answers still arrive.
std::vector<std::string> ZoSearchSDK::deviceListUid() const {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return deviceListUid_;
}
