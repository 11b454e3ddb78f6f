/*
 * Drives the modification, adding and deletion of users as a small state machine: mode_ decides
 * what clickSave() runs, enabled_ tells the widget which controls to offer, and fields carries
 * typed values in and the chosen row out. appear() comes first, since it reads the list that the
 * other calls work on. After a successful write the list is read again and selected_ is replaced
 * or cleared. selected_ and current_ are copies, matched to rows by user name and not by position.
 */
#include "app/settings/core/UserManage.h"

#include <algorithm>

#include "app/settings/core/SettingTexts.h"

namespace zo::settings {

namespace {
// Key in the user defaults whose value load() compares with each row's user name to find the
// logged-in user.
constexpr const char* kDefaultUserInformation = "DefaultUserInformation";
}

UserManage::UserManage(Deps deps) : deps_(std::move(deps)) {}

const std::vector<std::string>& UserManage::rootsArr() {
  static const std::vector<std::string> roots{"admin", "user", "guest"};
  return roots;
}

void UserManage::load() {
  std::string currentName = deps_.defaults.string(kDefaultUserInformation);
  // Without a user store the list is empty, so no row can be chosen and modify and delete end in
  // the "choose a user" notice.
  allDataArr_ = deps_.users ? deps_.users->allUsers() : std::vector<zo::app::AppUser>{};
  for (const zo::app::AppUser& user : allDataArr_)
    if (user.userName == currentName) current_ = user;
}

// "user" gives the three roots with shown = 1; a stored "operator" is appended, giving four items
// with shown = 3. insert() may move the vector's storage, so the iterator it returns replaces the
// old one before the index is computed.
UserManage::RightsChoice UserManage::rightsChoice() const {
  RightsChoice choice{rootsArr(), 0};
  auto it = std::find(choice.items.begin(), choice.items.end(), fields.rights);
  if (it == choice.items.end()) it = choice.items.insert(choice.items.end(), fields.rights);
  choice.shown = int(it - choice.items.begin());
  return choice;
}

void UserManage::relay() {
  if (deps_.refresh) deps_.refresh();
}

void UserManage::showUser(const std::optional<zo::app::AppUser>& user) {
  // The password fields never show a stored password: the rows hold hashes.
  fields = Fields{};
  // With no user the fields keep their defaults: empty texts and the rights "admin".
  if (user) {
    fields.userName = user->userName;
    fields.rights = user->rights;
  }
}

// Leaves add and remove as they are; a caller that wants them changed sets them itself after this
// call.
void UserManage::toIdle() {
  mode_ = Mode::Idle;
  enabled_.save = enabled_.cancel = false;
  enabled_.modify = true;
  enabled_.fields = enabled_.rightsEnabled = enabled_.nameReadOnly = false;
}

void UserManage::appear() {
  load();
  toIdle();
  selected_.reset();
  showUser(std::nullopt);
  enabled_.add = enabled_.remove = false;  // hidden: the page offers modification only
}

void UserManage::selectRow(size_t row) {
  if (allDataArr_.empty()) return;
  // A row past the end falls back to the first one: row 7 of 3 users selects row 0. An empty list
  // leaves the selection untouched.
  selected_ = allDataArr_[row < allDataArr_.size() ? row : 0];
  showUser(selected_);
}

void UserManage::clickModify() {
  if (!selected_) {
    deps_.view.showTip(text::kChooseUser);
    return;
  }
  mode_ = Mode::Modifying;
  enabled_.save = enabled_.cancel = true;
  enabled_.modify = false;
  enabled_.fields = true;
  enabled_.rightsEnabled = false;
  enabled_.nameReadOnly = true;
  // Refills from the row, so text left in the fields, passwords included, does not enter the edit.
  showUser(selected_);
}

void UserManage::clickAdd() {
  mode_ = Mode::Adding;
  enabled_.save = enabled_.cancel = true;
  enabled_.add = enabled_.modify = enabled_.remove = false;
  enabled_.fields = enabled_.rightsEnabled = true;
  enabled_.nameReadOnly = false;
  showUser(std::nullopt);
}

void UserManage::clickCancel() {
  toIdle();
  showUser(selected_);  // without a chosen user the fields stay empty
}

void UserManage::clickSave() {
  // In Idle neither branch applies and a save does nothing.
  if (mode_ == Mode::Modifying) {
    if (edit()) deps_.view.showTimed(text::kUserEdited, kEditedSeconds);
  } else if (mode_ == Mode::Adding) {
    add();
  }
}

bool UserManage::edit() {
  if (fields.password != fields.surePassword) {
    deps_.view.showLongTip(text::kPasswordsDiffer);
    return false;
  }
  // clickModify() enters Modifying only with a row chosen, and the paths that clear the choice
  // also go back to Idle, so selected_ holds a value here.
  zo::app::AppUser before = *selected_;
  zo::app::AppUser after = before;
  after.userName = fields.userName;
  // A modification never offers the rights: they stay as stored, also where the pop-up has no
  // item for them (an older or damaged file) and shows its first one.
  if (enabled_.rightsEnabled) after.rights = fields.rights;
  // Empty fields keep the stored password.
  const std::string* password = fields.password.empty() ? nullptr : &fields.password;
  // The store gets the row as it was read together with the wanted one. A missing store counts as
  // -1 rows and takes the failure path below. password points into fields, so showUser(), which
  // resets them, must not run before this call.
  int rows = deps_.users ? deps_.users->editUser(before, after, password) : -1;
  relay();
  load();
  std::optional<zo::app::AppUser> reread;
  // The name may itself have been edited: after renaming "anna" to "anne" the row is found as
  // "anne", while a failed edit still looks for "anna".
  const std::string& name = rows > 0 ? after.userName : before.userName;
  for (const zo::app::AppUser& user : allDataArr_)
    if (user.userName == name) reread = user;
  selected_ = reread;
  if (rows > 0) {
    toIdle();
    showUser(selected_);
    return true;
  }
  // Nothing changed: the row is gone or was changed since it was read. The list is read again;
  // the operator may try again on the row as it is now.
  deps_.view.showTip(text::kUserEditFailed);
  // The row is gone, so there is nothing left to modify. Otherwise the mode stays Modifying and
  // the fields are refilled from the row just read, with the password fields emptied.
  if (!selected_) {
    toIdle();
    showUser(std::nullopt);
  } else {
    showUser(selected_);
  }
  return false;
}

void UserManage::add() {
  if (fields.userName.empty()) {
    deps_.view.showTip(text::kEmptyUserName);
    return;
  }
  if (fields.password != fields.surePassword) {
    deps_.view.showLongTip(text::kPasswordsDiffer);
    return;
  }
  // The duplicate check runs against the list as last read, not against the store; insertUser()
  // can still fail after it.
  std::vector<zo::app::AppUser> snapshot = allDataArr_;
  for (const zo::app::AppUser& user : snapshot)
    if (user.userName == fields.userName) {
      deps_.view.showTip(text::kUserExists);
      return;
    }
  zo::app::AppUser user{fields.userName, fields.rights, 0, {}};
  bool inserted = deps_.users && deps_.users->insertUser(user, fields.password);
  relay();
  if (!inserted) return deps_.view.showTip(text::kUserAddFailed);  // stays in adding
  // On success only: a failed insert has returned above with the typed fields kept for another
  // try.
  toIdle();
  enabled_.add = enabled_.remove = true;
  load();
  selected_.reset();
  showUser(std::nullopt);
}

void UserManage::clickDelete() {
  if (!selected_) {
    deps_.view.showTip(text::kChooseUser);
    return;
  }
  // The comparison is by user name. It is skipped while no logged-in user has been found.
  if (current_ && selected_->userName == current_->userName) {
    deps_.view.showTip(text::kCannotDeleteSelf);
    return;
  }
  // Puts the chosen row's name into fields.userName, which deleteTheUserReally() passes to the
  // store.
  showUser(selected_);
  deps_.view.askToDelete();
}

void UserManage::deleteTheUserReally() {
  int rows = deps_.users ? deps_.users->deleteUser(fields.userName) : -1;
  relay();
  // Zero rows, meaning no such user, is a failure just as -1 is.
  if (rows <= 0) return deps_.view.showTip(text::kUserDeleteFailed);  // the confirmation stays open
  deps_.view.closeDeleteConfirmation();
  // toIdle() clears nameReadOnly, so its value is carried across the call.
  bool readOnly = enabled_.nameReadOnly;
  toIdle();
  enabled_.nameReadOnly = readOnly;
  enabled_.add = enabled_.remove = true;
  load();
  selected_.reset();
  showUser(std::nullopt);
}

}  // namespace zo::settings
