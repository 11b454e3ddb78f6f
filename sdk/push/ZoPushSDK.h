// Binds one device to one phone push target on the alarm-push server, and removes the binding.
// Operations run on a global dispatch queue and report to the delegate on the main queue; an
// operation in flight keeps the object alive until it has reported.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The delegate protocol. type: 0 bind, 1 unbind. result: 0 success, -1 failure, -2 no push token.
class OnPushResult {
 public:
  virtual ~OnPushResult() = default;
  virtual void pushBindResult(int /*subId*/, int /*type*/, int /*result*/) {}
};

class ZoPushSDK : public std::enable_shared_from_this<ZoPushSDK> {
 public:
  // `name` empty: no push name. The UID is normalised; the push server starts as server A.
  static std::shared_ptr<ZoPushSDK> initWithPushToken(const std::string& token, const std::string& uid,
                                                      const std::string& company, const std::string& name,
                                                      std::weak_ptr<OnPushResult> delegate);
  static std::shared_ptr<ZoPushSDK> initWithXGToken(const std::string& token, const std::string& uid,
                                                    const std::string& company,
                                                    std::weak_ptr<OnPushResult> delegate);

  // Push server choice: for the prefixes the host may set directly the given server is taken,
  // for any other prefix the prefix table's "push" ("push2" for number 2) when it has one.
  void setAlarmPushServerIPAddress(const std::string& server);
  void setAlarmPushServerIPAddress_EXT(const std::string& server, int force);
  void setAlarmPushServerIPAddress_EXT(const std::string& server, int force, int ipnum);
  std::string getPushServer() const;
  // The prefix table's "push" (or "push2" for number 2) of `prefix`, or nothing.
  static std::optional<std::string> Find4UserDef(const std::string& prefix, int ipnum = 1);

  void bind();
  void unbind();
  void unbindWithSubID(int subId);

  // The language code of the user's first preferred language.
  static int JudgeSelfLanguage();
  static int languageCode(const std::string& preferredLanguage);
  // The first preferred language as a tag such as "zh-Hans-CN" (from LANGUAGE, LC_ALL,
  // LC_MESSAGES or LANG; "en" when none is set).
  static std::string preferredLanguage();
  // The push target text for the current properties; nothing when it is over 255 characters.
  std::optional<std::string> pushTarget() const;
  // "AAAA123456ABCDE" -> "AAAA-123456-ABCDE" and the like; other UIDs unchanged.
  static std::string normalizeUid(const std::string& uid);

  void callbackPushBindResult(int subId, int type, int result);

  // Properties (the host changes none while an operation is in flight).
  std::string pushname() const;
  std::string uid() const;
  std::string company() const;
  std::string token() const;
  void setDelegate(std::weak_ptr<OnPushResult> delegate);

 private:
  ZoPushSDK() = default;
  struct Snapshot {
    std::string token, uid, server;
    std::optional<std::string> target;
  };
  Snapshot snapshot() const;

  mutable std::mutex mutex_;  // guards every field below
  std::string pushname_, uid_, company_, token_, push_server_;
  std::weak_ptr<OnPushResult> delegate_;
};
