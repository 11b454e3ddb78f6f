// The application-user login: which users the login dialog offers, what it starts with, and what
// its OK does. The users live in the application database; UserStore is the narrow view of it that
// the login needs.
//
// A first run (no password asked, the default user "admin") is taken only when the users table is
// empty; a missing settings key never skips the password, and neither does a table that cannot be
// read. Passwords are checked by the store
// against what it keeps (a salted hash), never compared here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Ports.h"
#include "platform/user_defaults.h"

namespace zo::shell {

using zo::app::AppUser;
using zo::app::UserStore;

// The user-defaults keys of the login.
inline constexpr const char* kUserHasLogined = "UserHasLogined";
inline constexpr const char* kDefaultUserInformation = "DefaultUserInformation";

// What the login dialog shows when it opens.
struct LoginDialogSetup {
  std::vector<std::string> userNames;  // the pop-up's entries
  std::string chosen;                  // the entry it starts at
  bool passwordEnabled = true;         // false on a first run
  bool firstRun = false;
};

// UsersUnreadable: the users could not be read (the database locked or damaged), so nobody is
// let in; a later try reads them again.
enum class LoginOutcome { LoggedIn, WrongPassword, UnknownUser, UsersUnreadable };

// What the login dialog says when its OK is refused.
const char* refusalText(LoginOutcome outcome);

struct LoginResult {
  LoginOutcome outcome = LoginOutcome::WrongPassword;
  std::string userName;   // who logged in
  bool announce = false;  // the opener shows the user's name (the first run's default user too)
};

class UserGate {
 public:
  UserGate(UserStore& users, zo::UserDefaults& defaults) : users_(users), defaults_(defaults) {}

  bool loggedIn() const { return defaults_.boolean(kUserHasLogined); }
  void setLoggedIn(bool on) { defaults_.set(kUserHasLogined, on); }

  // Reads the users (the dialog is made anew for every opening).
  LoginDialogSetup prepareDialog();
  // The dialog's OK with the chosen name and the typed password. On success the user is
  // remembered ("DefaultUserInformation"), stored when missing, and "UserHasLogined" is set; the
  // caller closes the dialog. On failure nothing is stored and the dialog stays open.
  LoginResult confirm(const std::string& chosen, const std::string& password);

 private:
  UserStore& users_;
  zo::UserDefaults& defaults_;
  bool firstRun_ = false;    // as found by the last prepareDialog()
  bool unreadable_ = false;  // the last prepareDialog() could not read the users
  std::vector<AppUser> offered_;
};

}  // namespace zo::shell
