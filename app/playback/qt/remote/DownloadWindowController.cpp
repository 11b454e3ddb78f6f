/*
 * Runs the window of one recording's download: it builds the widgets, passes the start click to
 * DownloadController and draws what the controller sends back through the DownloadView calls. The
 * widgets are made first and the controller last, because the controller gets this dialog as its
 * view and can write to the labels from then on. Each way of closing ends in done(), and the
 * destructor covers a dialog destroyed while still open; closed_ keeps the controller from being
 * told twice.
 */
#include "app/playback/qt/remote/DownloadWindowController.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zo::remote {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
constexpr int kProgressSteps = 1000;
}  // namespace

DownloadWindowController::DownloadWindowController(DownloadController::Deps deps,
                                                   std::shared_ptr<RemoteCamera> camera,
                                                   const OnlineVideoItem& item, QWidget* parent)
    : QDialog(parent) {
  setObjectName("DownloadWindowController");
  setWindowTitle(QString::fromUtf8("下载文件"));
  setWindowModality(Qt::WindowModal);
  // The object has to outlive its closing, because the owner still reads controller() from
  // onClosed. The owner deletes the dialog.
  setAttribute(Qt::WA_DeleteOnClose, false);
  name_ = new QLabel(this);
  name_->setObjectName("fileName_Label");
  folder_ = new QLabel(this);
  folder_->setObjectName("filePath_Label");
  folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  format_ = new QComboBox(this);
  format_->setObjectName("fileFormat_PopBtn");
  format_->addItems({"h264", "h265", "mp4", "avi"});
  // The operator can't choose a format here; setFormat() still moves the choice, since a disabled
  // combo box can be set from code.
  format_->setEnabled(false);
  progress_ = new QProgressBar(this);
  progress_->setObjectName("downloadProgressSlider");
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(0);
  state_ = new QLabel(this);
  state_->setObjectName("isDownloading_Label");
  start_ = new QPushButton(QString::fromUtf8("开始"), this);
  start_->setObjectName("downloadStartBtn");
  cancel_ = new QPushButton(QString::fromUtf8("取消"), this);
  cancel_->setObjectName("downloadCancelBtn");

  auto* form = new QFormLayout;
  form->addRow(QString::fromUtf8("文件名称："), name_);
  form->addRow(QString::fromUtf8("保存路径："), folder_);
  form->addRow(QString::fromUtf8("文件格式："), format_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(state_, 1);
  buttons->addWidget(start_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(progress_);
  layout->addLayout(buttons);
  resize(480, 200);

  download_ = std::make_unique<DownloadController>(std::move(deps), *this, std::move(camera), item);
  connect(start_, &QPushButton::clicked, this, [this] { download_->start(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  download_->open();
}

DownloadWindowController::~DownloadWindowController() {
  // Covers a dialog destroyed without done() having run. onClosed is not called on this path.
  if (!closed_) download_->closed();
}

// closed_ is set before the two callbacks, so a second close arriving from inside them stops at
// the check. The controller is told before onClosed runs, so the owner reads the state after the
// stop.
void DownloadWindowController::done(int result) {
  QDialog::done(result);
  if (closed_) return;
  closed_ = true;
  download_->closed();
  if (onClosed) onClosed();
}

void DownloadWindowController::setFileName(const std::string& text) { name_->setText(qs(text)); }
void DownloadWindowController::setFolder(const std::string& text) { folder_->setText(qs(text)); }
void DownloadWindowController::setState(const std::string& text) { state_->setText(qs(text)); }

// The value is a fraction of the whole, cut down to whole steps: 0.4567 becomes step 456 of 1000,
// and 1.2 is held at 1000. A negative value gives the range 0 to 0, which Qt draws as a busy bar,
// so a later known value has to put the range back first.
void DownloadWindowController::setProgress(double value) {
  if (value < 0) {
    progress_->setRange(0, 0);  // the size is unknown
    return;
  }
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(int(std::clamp(value, 0.0, 1.0) * kProgressSteps));
}

void DownloadWindowController::setFormat(const std::string& ext) {
  const int index = format_->findText(qs(ext));
  if (index >= 0)
    format_->setCurrentIndex(index);
  else
    format_->setCurrentText(qs(ext));
}

void DownloadWindowController::setStartEnabled(bool on) {
  // Qt hands the focus of a button being switched off to the next one, "取消", which would take
  // the operator's next Return for itself and cancel the download just started. The dialog keeps
  // the focus instead, so Return stays with "开始" and does nothing while it is off.
  if (!on && start_->hasFocus()) setFocus(Qt::OtherFocusReason);
  start_->setEnabled(on);
}
void DownloadWindowController::setCancelEnabled(bool on) { cancel_->setEnabled(on); }
// Takes the same road as the cancel button, so the controller's closed() runs while its own call
// to close() is still under way.
void DownloadWindowController::close() { reject(); }

}  // namespace zo::remote
