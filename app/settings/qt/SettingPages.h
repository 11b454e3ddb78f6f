// How the settings page gets its pages: one maker per page, each given the application's services
// and the settings page's callbacks. The device manager and the parameter pages come from their
// own folders; until they exist a stand-in takes their place.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "app/core/AppServices.h"
#include "app/settings/core/SubPage.h"

namespace zo::settings {

// What the settings page gives each page it makes.
struct SettingContext {
  zo::app::AppServices& services;
  // The refresh relay: the device and user managers call it after each saved change.
  std::function<void()> refresh;
  // The version page after switching the run log on; the run-log page after switching it off.
  std::function<void()> openLog;
  std::function<void()> closeLog;
};

// A made page: its widget (owned by the settings page once added) and its activation interface.
struct MadeSubPage {
  QWidget* widget = nullptr;
  SubPage* page = nullptr;
};
using SubPageMaker = std::function<MadeSubPage(const SettingContext&)>;

// The makers of the settings page's pages, by menu tag; a missing maker gives a stand-in.
struct SettingPageMakers {
  SubPageMaker devManage, params, users, other, version, runLog;
  // The makers this build has.
  static SettingPageMakers standard();
};

// Removes every child of a page that builds its controls when it comes on show (they go once the
// event that dropped them has returned).
void dropContent(QWidget* page);

// A page of the settings page that shows only its title (a page not built yet). It counts its
// activations.
class StandInPage : public QWidget, public SubPage {
  Q_OBJECT
 public:
  StandInPage(const QString& objectName, const QString& title, QWidget* parent = nullptr);
  void activate() override { ++activations; }
  void deactivate() override { ++deactivations; }
  int activations = 0;
  int deactivations = 0;
};

// A page that is made and kept but never shown: only its background (video management, alarm
// linkage).
class BackgroundOnlyPage : public QWidget {
  Q_OBJECT
 public:
  BackgroundOnlyPage(const QString& objectName, QWidget* parent = nullptr);
};

}  // namespace zo::settings
