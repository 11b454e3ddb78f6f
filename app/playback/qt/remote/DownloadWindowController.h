// The download dialog of the remote page: the recording's name, the folder it goes to, the format
// the camera chose, the progress (indeterminate while the size is unknown), the state text, and the
// start and cancel buttons. The decisions are DownloadController's; closing the dialog in any way
// tells it (the camera's download stops, a part file goes).
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

#include "app/playback/core/remote/DownloadController.h"

namespace zo::remote {

class DownloadWindowController : public QDialog, public DownloadView {
  Q_OBJECT
 public:
  DownloadWindowController(DownloadController::Deps deps, std::shared_ptr<RemoteCamera> camera,
                           const OnlineVideoItem& item, QWidget* parent);
  ~DownloadWindowController() override;

  DownloadController& controller() { return *download_; }
  // Run once the dialog has closed and told its controller (the page forgets it then).
  std::function<void()> onClosed;

  // DownloadView
  void setFileName(const std::string& text) override;
  void setFolder(const std::string& text) override;
  void setState(const std::string& text) override;
  void setProgress(double value) override;
  void setFormat(const std::string& ext) override;
  void setStartEnabled(bool on) override;
  void setCancelEnabled(bool on) override;
  void close() override;

 protected:
  void done(int result) override;

 private:
  QLabel* name_;
  QLabel* folder_;
  QComboBox* format_;
  QProgressBar* progress_;
  QLabel* state_;
  QPushButton* start_;
  QPushButton* cancel_;
  std::unique_ptr<DownloadController> download_;
  bool closed_ = false;
};

}  // namespace zo::remote
