#include "app/params/core/account/LoginInInfoSettings.h"

#include "app/model/MyDefCamera.h"
#include "sdk/tools/Zo_Log.h"

namespace zo::params {

namespace {
enum : int { kCmdPasswordExt = 0x4166, kCmdPasswordOld = 0x7106 };
const char* kChanging = "密码修改中……";
const char* kChanged = "密码修改成功!";
const char* kNotChanged = "密码修改失败!";
}  // namespace

LoginInInfoSettings::LoginInInfoSettings(Deps deps) : ParamPage(deps), notices_(deps.notices) {}

bool LoginInInfoSettings::isEmpty(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

void LoginInInfoSettings::sendRequests() {
  form_ = PasswordForm{};
  waiting_ = false;
  answerOwed_ = false;  // an answer to an earlier visit speaks for a change nobody here made
  wait_.reset();        // its timer went with the last visit
  showForm(form_);
}

void LoginInInfoSettings::dropViews() {
  if (waiting_ && notices_) notices_->remove(static_cast<const zo::settings::ParamPage*>(this));
  waiting_ = false;
  wait_.reset();
}

void LoginInInfoSettings::clickToSetTheInfosOfChangePassWord() {
  if (!checkConnected()) return;
  if (isEmpty(form_.anewPassWord)) return notice("新密码不能为空!");
  if (form_.anewPassWord != form_.surePassWord) return notice("两次输入密码不相同!");
  auto camera = myCamera() ? myCamera()->appCamera() : nullptr;
  if (!camera || form_.oldPassWord != camera->password()) return notice("旧密码输入错误!");
  // Refused before the warning, never cut: the record could not carry it. A zero byte the record
  // would carry, but every login ends the password there.
  if (form_.surePassWord.find('\0') != std::string::npos) return notice("新密码不能含有空字符!");
  if (!camera->passwordFits(form_.surePassWord)) return notice("密码过长!");
  askToConfirm();
}

void LoginInInfoSettings::changeThePwd() {
  if (!checkConnected()) return;  // the camera went while the warning was open
  auto camera = myCamera() ? myCamera()->appCamera() : nullptr;
  if (!camera || camera->changePassword(form_.surePassWord) < 0) return notice(kNotChanged);
  waiting_ = true;
  answerOwed_ = false;
  if (notices_) notices_->show(static_cast<const zo::settings::ParamPage*>(this), true, kChanging);
  if (wait_) scheduler().cancel(*wait_);
  // The camera keeps its pending change after the wait: a late success still applies it.
  wait_ = after(kReplyWaitMs, [this] {
    wait_.reset();
    endWait(kNotChanged);
    answerOwed_ = true;
  });
}

void LoginInInfoSettings::handleReply(const zo::app::ReplyEvent& reply) {
  if (reply.command != kCmdPasswordExt && reply.command != kCmdPasswordOld) return;
  // The camera has applied a success before this page hears it.
  const bool changed = reply.status >= 0;
  if (answerOwed_) return lateAnswer(changed);
  if (!waiting_) {
    ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "password change answer with no change waiting: status",
                        reply.status, 0, 1, 0);
    return;
  }
  endWait(changed ? kChanged : kNotChanged);
  if (!changed) return;
  form_ = PasswordForm{};
  showForm(form_);
}

void LoginInInfoSettings::lateAnswer(bool changed) {
  answerOwed_ = false;
  notice(changed ? kChanged : kNotChanged);
  if (!changed) return;
  form_ = PasswordForm{};
  showForm(form_);
}

// No reply comes over a session that has ended: the blocking wait ends now with the verdict of its
// time limit. The camera keeps its pending change, as after the time limit.
// An answer sent just before the session ended may still be heard after it: it speaks once.
void LoginInInfoSettings::connectionLost() {
  if (!waiting_) return;
  endWait(kNotChanged);
  answerOwed_ = true;
}

void LoginInInfoSettings::endWait(const char* result) {
  if (wait_) scheduler().cancel(*wait_);
  wait_.reset();
  if (waiting_ && notices_) notices_->remove(static_cast<const zo::settings::ParamPage*>(this));
  waiting_ = false;
  notice(result);
}

}  // namespace zo::params
