// The camera's account page without its widgets: changes the password the application logs in to
// the camera with. The checks run in their order (connection, blank new password, confirmation,
// old password, then whether the texts fit the record and the new password a login) before the
// warning opens; the confirmed change goes to the camera (MyDefCamera::changePassword), which keeps
// it as its pending change and applies it on a success reply whether or not the page is still
// shown. While the camera has not answered an earlier change nothing is sent: "密码修改失败!". The page's
// wait shows "密码修改中……" from sending to the reply, 30 s at most, or until the camera's session ends,
// which takes the reply with it. An answer speaks while the change of this visit waits, and once more after
// that wait gave up (the camera's own result corrects the verdict); any other answer is logged and dropped:
// no notice, the fields left as typed. Sends nothing when shown.
#pragma once

#include <optional>
#include <string>

#include "app/core/Notices.h"
#include "app/settings/core/ParamPage.h"

namespace zo::params {

struct PasswordForm {
  std::string oldPassWord, anewPassWord, surePassWord;
  bool operator==(const PasswordForm&) const = default;
};

class LoginInInfoSettings : public zo::settings::ParamPage {
 public:
  static constexpr int64_t kReplyWaitMs = 30000;

  explicit LoginInInfoSettings(Deps deps);

  void editForm(const PasswordForm& form) { form_ = form; }
  void clickToSetTheInfosOfChangePassWord();
  // The warning's confirm button ("取消" only closes it).
  void changeThePwd();

  const PasswordForm& form() const { return form_; }
  bool waiting() const { return waiting_; }
  // Only blanks, tabs and line breaks (or nothing).
  static bool isEmpty(const std::string& text);

 protected:
  virtual void showForm(const PasswordForm& /*form*/) {}
  virtual void askToConfirm() {}

  void sendRequests() override;
  void dropViews() override;
  void handleReply(const zo::app::ReplyEvent& reply) override;
  void connectionLost() override;

 private:
  void endWait(const char* result);
  // The answer of this visit's change, whose wait said it failed: the camera's verdict, once.
  void lateAnswer(bool changed);

  zo::app::Notices* notices_;
  PasswordForm form_;
  bool waiting_ = false;
  std::optional<zo::TimerId> wait_;
  // This visit's change gave up waiting and its answer has not come yet.
  bool answerOwed_ = false;
};

}  // namespace zo::params
