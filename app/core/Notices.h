// The notices every page shows its results and waits with (a box with a message, for some seconds
// or until removed; a blocking one also covers the window against clicks). Each notice has an
// owner, normally the page that shows it: removing a notice, by hand or when its time is up, only
// removes it while it is still that owner's, so one page's timed removal never takes another
// page's notice. A new notice replaces the one on show, with its cover.
#pragma once

#include <string>

namespace zo::app {

class Notices {
 public:
  using Owner = const void*;
  virtual ~Notices() = default;
  virtual void show(Owner owner, bool blocking, const std::string& message) = 0;
  virtual void showFor(Owner owner, double seconds, bool blocking, const std::string& message) = 0;
  // Removes the notice on show when `owner` showed it; otherwise nothing.
  virtual void remove(Owner owner) = 0;
};

}  // namespace zo::app
