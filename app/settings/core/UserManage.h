// The application users page's decisions ("用户管理"): the users of tab_Users with their rights,
// and the change of a user's password. The page shows no password: a row holds a hash, so the
// password fields start empty; saved empty they keep the stored password. Every database call is
// followed by the settings shell's refresh relay, a failed one included. An edit that changes no
// row (the row changed since it was read) is a failure. Adding and deleting exist but their buttons
// stay hidden. Rights are stored and shown, never enforced. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Ports.h"
#include "platform/user_defaults.h"

namespace zo::settings {

class UserManage {
 public:
  static constexpr size_t kNameUnits = 15;  // longest user name, in UTF-16 units
  static constexpr double kEditedSeconds = 1.5;

  enum class Mode { Idle, Modifying, Adding };

  // What the widget shows for the state.
  struct Fields {
    std::string userName, password, surePassword, rights = "admin";
  };
  struct Enabled {
    bool modify = true, save = false, cancel = false, add = false, remove = false;
    bool fields = false;         // the name, password and confirmation fields and the rights pop-up
    bool nameReadOnly = false;   // the name field while modifying
    bool rightsEnabled = false;  // the pop-up
  };

  class View {
   public:
    virtual ~View() = default;
    virtual void showTip(const std::string& /*message*/) {}      // one-button notice
    virtual void showLongTip(const std::string& /*message*/) {}  // one-button notice, long text
    virtual void showTimed(const std::string& /*message*/, double /*seconds*/) {}
    // "您确定删除？" with OK (deleteTheUserReally) and Cancel.
    virtual void askToDelete() {}
    virtual void closeDeleteConfirmation() {}
  };

  struct Deps {
    View& view;
    zo::app::UserStore* users = nullptr;
    zo::UserDefaults& defaults;
    std::function<void()> refresh;  // the settings shell's relay
  };

  explicit UserManage(Deps deps);

  static const std::vector<std::string>& rootsArr();  // "admin", "user", "guest"

  // The rights pop-up: its items and the one it shows (an index into them). Rights are shown as
  // stored: a stored word that is none of the three (an older or damaged file) comes after them,
  // so the pop-up never shows a user a word, and so rights, other than the ones held.
  struct RightsChoice {
    std::vector<std::string> items;
    int shown = 0;
  };
  RightsChoice rightsChoice() const;

  // The page comes on show: the users are read, nothing chosen, idle, add and delete hidden.
  void appear();
  void selectRow(size_t row);
  void clickModify();
  void clickAdd();
  void clickSave();
  void clickCancel();
  void clickDelete();
  void deleteTheUserReally();

  // The widget's fields as typed.
  Fields fields;

  const std::vector<zo::app::AppUser>& users() const { return allDataArr_; }
  const std::optional<zo::app::AppUser>& selected() const { return selected_; }
  Mode mode() const { return mode_; }
  const Enabled& enabled() const { return enabled_; }

 private:
  void load();
  void showUser(const std::optional<zo::app::AppUser>& user);
  void toIdle();
  bool edit();
  void add();
  void relay();

  Deps deps_;
  std::vector<zo::app::AppUser> allDataArr_;
  std::optional<zo::app::AppUser> current_;  // the logged-in user
  std::optional<zo::app::AppUser> selected_;
  Mode mode_ = Mode::Idle;
  Enabled enabled_;
};

}  // namespace zo::settings
