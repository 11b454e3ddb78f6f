// What the settings shell and the parameter navigator ask of the pages they hold. Activation is
// explicit: a page is activated when it comes on show (its menu item chosen while the settings page
// is on show, or the main window showing the settings page with it chosen) and deactivated when it
// leaves; a minimised window calls neither, so a page keeps what it has. Main thread only; every
// operation has a do-nothing default.
#pragma once

namespace zo::settings {

class SubPage {
 public:
  virtual ~SubPage() = default;
  virtual void activate() {}
  virtual void deactivate() {}
  // Ends any text editing in the page (before the quit dialog opens).
  virtual void endEditing() {}
};

}  // namespace zo::settings
