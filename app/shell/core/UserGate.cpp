#include "app/shell/core/UserGate.h"

#include <algorithm>

#include "app/shell/core/Texts.h"

namespace zo::shell {

const char* refusalText(LoginOutcome outcome) {
  switch (outcome) {
    case LoginOutcome::UnknownUser:
      return text::kUnknownUser;
    case LoginOutcome::UsersUnreadable:
      return text::kUsersUnreadable;
    default:
      return text::kWrongPassword;
  }
}

LoginDialogSetup UserGate::prepareDialog() {
  offered_.clear();
  unreadable_ = !users_.readUsers(&offered_);
  if (unreadable_) offered_.clear();  // so that the dialog's OK reads them again
  LoginDialogSetup setup;
  firstRun_ = !unreadable_ && offered_.empty();
  setup.firstRun = firstRun_;
  if (firstRun_) {
    offered_.push_back(AppUser{text::kDefaultUser, text::kDefaultRights, 0});
    setup.passwordEnabled = false;
  }
  for (const AppUser& user : offered_) setup.userNames.push_back(user.userName);

  std::string remembered = defaults_.string(kDefaultUserInformation);
  // Users that cannot be read: the dialog still opens, with the remembered user, and its OK says
  // why nobody is let in.
  if (setup.userNames.empty())
    setup.userNames.push_back(remembered.empty() ? text::kDefaultUser : remembered);
  auto has = [&](const std::string& name) {
    return std::find(setup.userNames.begin(), setup.userNames.end(), name) != setup.userNames.end();
  };
  if (!remembered.empty() && has(remembered))
    setup.chosen = remembered;
  else if (has(text::kDefaultUser))
    setup.chosen = text::kDefaultUser;
  else
    setup.chosen = setup.userNames.front();
  return setup;
}

LoginResult UserGate::confirm(const std::string& chosen, const std::string& password) {
  LoginResult result;
  if (offered_.empty()) prepareDialog();  // also a second read of users that could not be read
  if (unreadable_) {
    result.outcome = LoginOutcome::UsersUnreadable;
    return result;
  }
  AppUser user;
  if (firstRun_) {
    // Nobody to check against yet: the default user without a password. It is logged in like any
    // other, so the window names it (the header must not say nobody while someone is logged in).
    user = offered_.front();
    result.announce = true;
  } else {
    auto it = std::find_if(offered_.begin(), offered_.end(),
                           [&](const AppUser& u) { return u.userName == chosen; });
    if (it == offered_.end()) {
      result.outcome = LoginOutcome::UnknownUser;
      return result;
    }
    if (!users_.verifyPassword(it->userName, password)) {
      result.outcome = LoginOutcome::WrongPassword;
      return result;
    }
    user = *it;
    result.announce = true;
  }

  defaults_.set(kDefaultUserInformation, user.userName);
  std::vector<AppUser> now = users_.allUsers();
  bool stored =
      std::any_of(now.begin(), now.end(), [&](const AppUser& u) { return u.userName == user.userName; });
  if (!stored)
    users_.insertUser(user, firstRun_ ? std::string() : password);  // a failure does not stop the login
  setLoggedIn(true);
  result.outcome = LoginOutcome::LoggedIn;
  result.userName = user.userName;
  return result;
}

}  // namespace zo::shell
