// LAN device search for the application: search2() starts a search, stop() ends it, and each
// device UID is reported once per search2() to the delegate. Results go only to the object that
// called search2() last. Also starts Wake-on-LAN for a MAC text.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class ZoSearchResult;

// The delegate protocol; both methods are optional.
class OnSearchResult {
 public:
  virtual ~OnSearchResult() = default;
  virtual void searchResult(const ZoSearchResult& /*result*/) {}
  // Called on a search receive thread; the texts are valid only during the call.
  virtual void receiveSearchResult(const char* /*uid*/, const char* /*ip*/, int /*port*/,
                                   const char* /*name*/, const char* /*version*/) {}
};

// One answer as a value.
class ZoSearchResult {
 public:
  ZoSearchResult(std::string uid, std::string ip, int port, std::string name, std::string version)
      : uid(std::move(uid)),
        ip(std::move(ip)),
        port(port),
        name(std::move(name)),
        version(std::move(version)) {}
  std::string uid, ip;
  int port = 0;
  std::string name, version;
};

class ZoSearchSDK {
 public:
  ZoSearchSDK() = default;
  // Stops being the current search; waits for a report in progress to this object to finish.
  ~ZoSearchSDK();
  ZoSearchSDK(const ZoSearchSDK&) = delete;
  ZoSearchSDK& operator=(const ZoSearchSDK&) = delete;

  // Makes this the current search, empties the seen-UID list and starts (or repeats) the search.
  void search2();
  // Clears the current search (later answers are dropped) and stops the search.
  void stop();
  // Reports a UID not seen since search2() to the delegate.
  void callback(const char* uid, const char* ip, int port, const char* name, const char* version);
  // "aa:bb:cc:dd:ee:ff": starts Wake-on-LAN and returns 6; any other number of parts: -1.
  int Wol_WakeUp(const std::string& mac);

  // Not owned. A delegate that goes away sets nullptr first (this waits for a report in progress).
  void setDelegate(OnSearchResult* delegate);
  OnSearchResult* delegate() const;
  std::vector<std::string> deviceListUid() const;

 private:
  mutable std::recursive_mutex mutex_;  // guards delegate_ and deviceListUid_; held while reporting
  OnSearchResult* delegate_ = nullptr;
  std::vector<std::string> deviceListUid_;
};

// The unit's result callback: forwards to the current search object (the MAC is dropped).
void ZoSearch_OnResult(const char* uid, const char* mac, const char* ip, int port, const char* name,
                       const char* version);
