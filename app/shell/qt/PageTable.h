// The shell's pages as a table: each row names the page and the function that makes it from the
// application's services. Each screen's folder exports that one function; the shell walks the
// table and never names a page class itself.
#pragma once

#include <functional>
#include <vector>

#include "app/core/AppServices.h"
#include "app/shell/core/Pages.h"

class QWidget;

namespace zo::shell {

// A made page: its widget (owned by the window once added) and the interface of its kind.
struct MadePage {
  QWidget* widget = nullptr;
  LiveShowPage* live = nullptr;
  LocalPlayBackPage* local = nullptr;
  OnlinePlayBackPage* online = nullptr;
  SettingPage* setting = nullptr;
};

using PageMaker = std::function<MadePage(zo::app::AppServices&)>;

struct PageRow {
  Page page;
  PageMaker make;
};
using PageTable = std::vector<PageRow>;

// The client's pages, in the window's order (app/shell/adapters/PageTable.cpp).
PageTable standardPageTable();

}  // namespace zo::shell
