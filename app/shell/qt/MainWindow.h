// The main window on screen: a 27-px title strip with the window buttons, the 100-px top bar
// (product label, seven round buttons, user label, clock), and the page area below. It draws what
// ViewController decides and forwards every click to it; it decides nothing itself.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>
#include <array>
#include <functional>
#include <map>

#include "app/shell/core/MainView.h"
#include "app/shell/core/ViewController.h"
#include "app/shell/qt/ShotSource.h"

namespace zo::shell {

class Overlays;

class DialogWindowTemplate;
class WindowEdges;

// A round top-bar button: draws its icon, and the "selected" look while checked.
class TopButton : public QAbstractButton {
  Q_OBJECT
 public:
  TopButton(int tag, const QString& title, QWidget* parent);
  int tag() const { return tag_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int tag_;
};

class StallMonitor;

class MainWindow : public QWidget, public MainView, public ShotSource {
  Q_OBJECT
 public:
  // The window's notices and films go on `overlays` (the shared overlays when none is given).
  explicit MainWindow(QWidget* parent = nullptr, Overlays* overlays = nullptr);
  ~MainWindow() override;

  void setController(ViewController* controller) { controller_ = controller; }
  void addPage(Page page, QWidget* widget);
  // Replaces the default end of the program (QCoreApplication::quit).
  void setTerminateHandler(std::function<void()> handler) { terminate_ = std::move(handler); }
  // Runs once, after the first paint that follows the splash (the normal window is drawn).
  void setAfterNormalPaint(std::function<void()> handler) { afterNormalPaint_ = std::move(handler); }

  // --- MainView ---
  void transitionTo(Page page) override;
  void setButtonState(int tag, bool on) override;
  void setUserLabel(const std::string& text) override;
  void setClockText(const std::string& text) override;
  void openLoginDialog(const LoginDialogSetup& setup) override;
  void openLogoutDialog() override;
  void openQuitDialog() override;
  void openTipDialog(const std::string& message) override;
  void closeDialog(Dialog dialog) override;
  void addProgressView(bool canTouch, const std::string& text) override;
  void deleteProgressView(bool canTouch) override;
  void addTimedProgressView(double seconds, bool canTouch, const std::string& text) override;
  void showLaunchImgV(bool starting, const RectF& frame) override;
  void dismissLaunchImgV() override;
  void showNormalWindow(const RectF& frame, const SizeF& minimum, const SizeF& maximum) override;
  SizeF screenVisibleSize() const override;
  bool isWindowFullScreen() const override { return isFullScreen(); }
  void toggleFullScreen() override;
  void miniaturize() override { showMinimized(); }
  void showChrome(bool show) override;
  void terminate() override;

  // --- For tests and the screenshot ---
  TopButton* topButton(int tag) const;
  QWidget* page(Page page) const;
  QWidget* currentPage() const;
  QPointer<DialogWindowTemplate> dialog(Dialog dialog) const;
  QLabel* userLabel() const { return userName_TextV_; }
  QLabel* clockLabel() const { return time_TextV_; }
  QLabel* titleLabel() const { return titleLabel_; }
  QWidget* topBar() const { return topV_; }
  QWidget* launchView() const { return launchView_; }
  QPushButton* canNotButton() const { return canNot_Btn_; }
  WindowEdges* windowEdges() const { return edges_; }
  // The shot's "app" section: the longest stall of the main thread so far and the widget count.
  QString shotSectionName() const override { return "app"; }
  QJsonObject shotSection() const override;
  // zo-drive's hook (invoke MainWindow resetLongestStall -): measure a scenario from here on.
  Q_INVOKABLE void resetLongestStall(const QString&);

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Overlays* overlays_;
  void setUpTitleBarV();
  void setUpTopFixedViews();
  void layoutChrome();
  void present(DialogWindowTemplate* dialog, Dialog kind);

  ViewController* controller_ = nullptr;
  std::function<void()> terminate_;
  std::function<void()> afterNormalPaint_;
  bool terminating_ = false;
  bool normalShown_ = false;

  QWidget* titleStrip_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  QPushButton* custom_closeBtn_ = nullptr;
  QPushButton* custom_zoomBtn_ = nullptr;
  QPushButton* custom_miniaturizeBtn_ = nullptr;
  QWidget* topV_ = nullptr;
  QLabel* productLabel_ = nullptr;
  QLabel* userName_TextV_ = nullptr;
  QLabel* time_TextV_ = nullptr;
  std::array<TopButton*, kTopButtonCount> buttons_{};
  QStackedWidget* bottomTotalV_ = nullptr;
  std::map<Page, QWidget*> pages_;
  bool chromeShown_ = true;

  QWidget* launchView_ = nullptr;
  QLabel* details_Label_ = nullptr;
  QLabel* version_Label_ = nullptr;
  QPushButton* canNot_Btn_ = nullptr;

  std::map<Dialog, QPointer<DialogWindowTemplate>> dialogs_;
  WindowEdges* edges_ = nullptr;
  StallMonitor* stalls_ = nullptr;
  Qt::WindowStates lastState_ = Qt::WindowNoState;
};

}  // namespace zo::shell
