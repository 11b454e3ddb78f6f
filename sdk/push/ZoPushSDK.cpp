/*
 * Turns bind and unbind requests for one phone and one device into blocking exchanges with a push
 * server, run off the caller's thread. An operation copies the fields it needs into a snapshot on
 * the calling thread, and its queued block works from that copy. The outcome goes through
 * callbackPushBindResult, which moves to the main queue and looks up the delegate there. The
 * server has to be chosen before an operation starts, and that choice goes by the text in front of
 * the UID's first dash.
 */
#include "sdk/push/ZoPushSDK.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dispatch.h"
#include "sdk/p2p/ZoConstants.h"
#include "sdk/p2p/ZoGetUid.h"
#include "sdk/push/ZoPushClient.h"
#include "sdk/push/ZoPushConstants.h"
#include "sdk/tools/Zo_Log.h"

namespace {

// Prefixes whose push server the host may set directly (every built-in prefix but MMMM).
bool hostMaySet(const std::string& prefix) {
  static const char* const kPrefixes[] = {
      "AAAA", "BBBB", "CCCC", "DDDD", "EEEE", "IIII", "JJJJ", "KKKK", "FFFF", "HHHH", "GGGG", "XXXX", "YYYY",
      "ZZZZ", "AAES", "DEAA", "NNNN", "WWWW", "TTTT", "UUUU", "SSSS", "QQQQ", "AABB", "AACC", "SSAA"};
  // These two prefixes come from the SDK's constants; the literals below are compared as whole
  // strings, so "AAAAB" does not pass as "AAAA".
  if (prefix == kZoPrefixFive || prefix == kZoPrefixSix) return true;
  for (const char* p : kPrefixes)
    if (prefix == p) return true;
  return false;
}

// An unset or empty ZO_PUSH_HOST falls back to server A. The variable is read when an object is
// made, so a later change does not reach existing objects.
std::string defaultServer() {
  if (const char* host = std::getenv("ZO_PUSH_HOST"); host && *host) return host;
  return ZoPushServer('A');
}

void logText(const char* what, const std::string& a, const std::string& b) {
  ZoNSLog::Zo_NSLogEstr2(__FILE__, "ZoPushSDK", __LINE__, what, a, b, 1, 0);
}

// Bind and unbind need a whole device identifier: 17 to 19 characters. Logs a refusal.
bool uidLengthUsable(const std::string& uid, const char* func, int line) {
  // A four-letter prefix gives 4+1+6+1+5 = 17 characters and a five-letter one 18, dashes
  // included. A UID of 15 characters that normalizeUid left without dashes is refused here.
  if (uid.size() >= 17 && uid.size() <= 19) return true;
  ZoNSLog::Zo_NSLogEstr(__FILE__, func, line, "uid length", uid, 1, 1);
  return false;
}

}  // namespace

std::string ZoPushSDK::normalizeUid(const std::string& uid) {
  static const char* const kFour[] = {"AAAA", "BBBB", "CCCC", "DDDD", "EEEE", "FFFF", "GGGG", "HHHH",
                                      "IIII", "JJJJ", "KKKK", "XXXX", "YYYY", "ZZZZ", "AAES"};
  // Fifteen characters are split 4+6+5, and only for a listed prefix; any other UID of that length
  // comes back as it was.
  if (uid.size() == 15) {
    for (const char* p : kFour)
      if (uid.compare(0, 4, p) == 0) return uid.substr(0, 4) + "-" + uid.substr(4, 6) + "-" + uid.substr(10);
  }
  // The split below is fixed at 5+6+5, so it relies on kZoPrefixFive having five characters.
  std::string five = kZoPrefixFive;
  if (uid.size() == 16 && uid.compare(0, five.size(), five) == 0)
    return uid.substr(0, 5) + "-" + uid.substr(5, 6) + "-" + uid.substr(11);
  return uid;
}

std::shared_ptr<ZoPushSDK> ZoPushSDK::initWithPushToken(const std::string& token, const std::string& uid,
                                                        const std::string& company, const std::string& name,
                                                        std::weak_ptr<OnPushResult> delegate) {
  // The constructor is private, so make_shared cannot reach it. The shared owner is required,
  // because the operations call shared_from_this.
  std::shared_ptr<ZoPushSDK> p(new ZoPushSDK());
  p->token_ = token;
  p->uid_ = normalizeUid(uid);
  p->company_ = company;
  p->pushname_ = name;
  p->push_server_ = defaultServer();
  p->delegate_ = std::move(delegate);
  return p;
}

std::shared_ptr<ZoPushSDK> ZoPushSDK::initWithXGToken(const std::string& token, const std::string& uid,
                                                      const std::string& company,
                                                      std::weak_ptr<OnPushResult> delegate) {
  // The empty name makes pushTarget write the "xinge:" form.
  return initWithPushToken(token, uid, company, "", std::move(delegate));
}

std::optional<std::string> ZoPushSDK::Find4UserDef(const std::string& prefix, int ipnum) {
  auto table = ZoGetUid().Read4UserDef();
  if (!table) return std::nullopt;
  for (const auto& [key, entry] : *table) {
    const zo::DefaultsDictionary* row = entry.asDictionary();
    if (!row) continue;
    auto uid = row->find("uid");
    // A row's "uid" text is compared with the bare prefix, not with a whole device UID. The first
    // row that matches decides.
    if (uid == row->end() || !uid->second.asString() || *uid->second.asString() != prefix) continue;
    // Any number other than 2 reads "push". A matching row without that text ends the search with
    // nothing; later rows are not tried.
    auto push = row->find(ipnum == 2 ? "push2" : "push");
    if (push == row->end() || !push->second.asString()) return std::nullopt;
    return *push->second.asString();
  }
  return std::nullopt;
}

void ZoPushSDK::setAlarmPushServerIPAddress(const std::string& server) {
  setAlarmPushServerIPAddress_EXT(server, 0, 1);
}

void ZoPushSDK::setAlarmPushServerIPAddress_EXT(const std::string& server, int force) {
  setAlarmPushServerIPAddress_EXT(server, force, 1);
}

void ZoPushSDK::setAlarmPushServerIPAddress_EXT(const std::string& server, int force, int ipnum) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Only the value 1 forces. The server is then stored as given, even when empty, and the UID
  // plays no part.
  if (force == 1) {
    push_server_ = server;
    logText("push server (forced)", push_server_, uid_);
    return;
  }
  if (server.empty() || uid_.empty()) return;
  size_t dash = uid_.find('-');
  if (dash == std::string::npos) return;  // no prefix: the choice changes nothing
  std::string prefix = uid_.substr(0, dash);
  // When the host may not set the prefix and the table has no entry, the server stays as it was.
  // Find4UserDef is static and does not take mutex_, so it can be called under the guard.
  if (hostMaySet(prefix)) {
    push_server_ = server;
  } else if (auto fromTable = Find4UserDef(prefix, ipnum)) {
    push_server_ = *fromTable;
  }
  logText("push server", push_server_, uid_);
}

std::string ZoPushSDK::getPushServer() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return push_server_;
}

std::string ZoPushSDK::preferredLanguage() {
  const char* vars[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::string raw;
  for (const char* v : vars) {
    const char* value = std::getenv(v);
    if (value && *value) {
      raw = value;
      break;
    }
  }
  // The list is cut first, then the encoding, then the modifier: "zh_TW.UTF-8:en" becomes "zh_TW",
  // which ends as "zh-Hant-TW". A find that fails returns npos, and substr then keeps the whole
  // text.
  raw = raw.substr(0, raw.find(':'));  // LANGUAGE lists several
  raw = raw.substr(0, raw.find('.'));  // drop the encoding
  raw = raw.substr(0, raw.find('@'));
  if (raw.empty() || raw == "C" || raw == "POSIX") return "en";
  std::string lang = raw.substr(0, raw.find('_'));
  std::string region = raw.find('_') == std::string::npos ? "" : raw.substr(raw.find('_') + 1);
  std::string tag = lang;
  // The script follows from the region; "zh" without a region becomes "zh-Hans". languageCode
  // needs this part, since a bare "zh" matches none of its rules.
  if (lang == "zh") {
    bool traditional = region == "TW" || region == "HK" || region == "MO";
    tag += traditional ? "-Hant" : "-Hans";
  }
  if (!region.empty()) tag += "-" + region;
  return tag;
}

int ZoPushSDK::languageCode(const std::string& l) {
  // The rules look for a part anywhere in the tag, so "fr-CA" gives 3. "en-US" matches no rule and
  // ends at 0, like a language that is not listed. The numbers go into the push target's text and
  // so reach the server.
  if (l == "en") return 0;
  struct Rule {
    const char* part;
    int code;
  };
  static const Rule kRules[] = {{"zh-Hans", 1}, {"zh-Hant", 2}, {"fr", 3}, {"de", 4},  {"es", 5}, {"pt", 6},
                                {"ko", 7},      {"ja", 8},      {"it", 9}, {"tr", 10}, {"th", 11}};
  for (const Rule& r : kRules)
    if (l.find(r.part) != std::string::npos) return r.code;
  return 0;
}

int ZoPushSDK::JudgeSelfLanguage() { return languageCode(preferredLanguage()); }

std::optional<std::string> ZoPushSDK::pushTarget() const {
  std::string name, company, token;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    name = pushname_, company = company_, token = token_;
  }
  int language = JudgeSelfLanguage();
  // With name "app", company "acme", token "T1" and English the text is
  // "app:acme:ios:T1&language=0"; without a name it starts with "xinge:acme".
  std::string target =
      name.empty() ? "xinge:" + company + ":ios:" + token : name + ":" + company + ":ios:" + token;
  target += "&language=" + std::to_string(language);
  // The limit counts the language suffix too. A longer target is refused as a whole, because a
  // shortened token would name another target.
  if (target.size() > size_t(kZoPushTargetMax)) return std::nullopt;
  return target;
}

ZoPushSDK::Snapshot ZoPushSDK::snapshot() const {
  Snapshot s;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    s.token = token_, s.uid = uid_, s.server = push_server_;
  }
  // Called after the block above has released mutex_: pushTarget takes it again, and a std::mutex
  // must not be locked twice by one thread.
  s.target = pushTarget();
  return s;
}

void ZoPushSDK::bind() {
  Snapshot s = snapshot();
  if (s.token.size() < 2) {
    ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "no push token", 1, 1);
    callbackPushBindResult(0, 0, -2);
    return;
  }
  // A UID refused here is logged and no result is reported to the delegate.
  if (!uidLengthUsable(s.uid, __func__, __LINE__)) return;
  auto self = shared_from_this();
  zo::dispatch::globalQueue().async([self, s] {
    int32_t subId = 0;
    // The preset -1 stands when the target is too long, so that case is reported as a failure
    // without contacting the server.
    int rc = -1;
    if (s.target) {
      rc = ZOPUSH_BindExt(kZoPushUser, kZoPushCredential, kZoPushCompany, s.uid.c_str(), s.target->c_str(),
                          &subId, s.server.c_str());
    } else {
      ZoNSLog::Zo_NSLogE(__FILE__, "bind", __LINE__, "push target too long", 1, 1);
    }
    // Success needs both a zero return and a positive subscription number.
    self->callbackPushBindResult(subId, 0, (rc == 0 && subId > 0) ? 0 : -1);
  });
}

void ZoPushSDK::unbind() {
  Snapshot s = snapshot();
  if (!uidLengthUsable(s.uid, __func__, __LINE__)) return;
  auto self = shared_from_this();
  zo::dispatch::globalQueue().async([self, s] {
    int32_t subId = 0;
    if (!s.target) {
      self->callbackPushBindResult(0, 1, -1);
      return;
    }
    // Removing needs the subscription number, so the same UID and target are registered again to
    // obtain it. subId starts at 0, which lets the test below catch a registration that stored
    // nothing.
    ZOPUSH_Regist(kZoPushUser, kZoPushCredential, kZoPushCompany, s.uid.c_str(), s.target->c_str(), &subId,
                  s.server.c_str());
    if (subId <= 0) {
      self->callbackPushBindResult(subId, 1, -1);
      return;
    }
    int rc = ZOPUSH_unBind(subId, kZoPushUser, kZoPushCredential, kZoPushCompany, s.target->c_str(),
                           s.server.c_str());
    self->callbackPushBindResult(subId, 1, rc == 0 ? 0 : -1);
  });
}

void ZoPushSDK::unbindWithSubID(int subId) {
  // Numbers up to 1 are not taken as a known subscription; unbind then asks the server for the
  // number.
  if (subId <= 1) {
    unbind();
    return;
  }
  Snapshot s = snapshot();
  auto self = shared_from_this();
  // The number alone identifies the subscription, so the UID's length is not checked on this way.
  zo::dispatch::globalQueue().async([self, s, subId] {
    int rc = -1;
    if (s.target)
      rc = ZOPUSH_unBindExt(kZoPushUser, kZoPushCredential, kZoPushCompany, s.target->c_str(), subId,
                            s.server.c_str());
    self->callbackPushBindResult(subId, 1, rc == 0 ? 0 : -1);
  });
}

void ZoPushSDK::callbackPushBindResult(int subId, int type, int result) {
  auto self = shared_from_this();
  zo::dispatch::onMain([self, subId, type, result] {
    // The delegate is read when the report is delivered, so one set meanwhile receives it. It is
    // called after mutex_ is released and may therefore use this object's methods; a delegate that
    // is gone is skipped.
    std::weak_ptr<OnPushResult> weak;
    {
      std::lock_guard<std::mutex> guard(self->mutex_);
      weak = self->delegate_;
    }
    if (auto delegate = weak.lock()) delegate->pushBindResult(subId, type, result);
  });
}

std::string ZoPushSDK::pushname() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return pushname_;
}
std::string ZoPushSDK::uid() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return uid_;
}
std::string ZoPushSDK::company() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return company_;
}
std::string ZoPushSDK::token() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return token_;
}
void ZoPushSDK::setDelegate(std::weak_ptr<OnPushResult> delegate) {
  std::lock_guard<std::mutex> guard(mutex_);
  delegate_ = std::move(delegate);
}
