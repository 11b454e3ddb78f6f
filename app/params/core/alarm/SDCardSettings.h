// The SD card and recording page's decisions ("SD卡设置"): the card's capacity and format, the
// recording parameters (plan recording, stream, file length) and the weekly schedule, whose cells
// the week editor shows from this page's grid. The page reads its records from the replies (copies
// of its own, dropped when the page leaves) and sends them back with its controls written over
// them.
//
// A save sends the records that were read (none read: nothing is sent and "设置失败!" shows) behind
// a blocking notice. It ends when every record sent has its reply, or after kSaveTimeoutMs
// without: 1.5 s after the last reply the notice goes and "设置" comes back, with "设置成功!" when
// every record was accepted and "设置失败!" otherwise; at the time-out at once with "设置失败!".
// A reply of a save that has ended is ignored. A send the session refuses counts as a refused
// reply. A format shows the blocking notice until its answer, or "SD卡格式化失败!" after
// kFormatTimeoutMs without one; an answer after that is dropped. The lower "获取" comes back 1.5 s after the
// first record's reply, or with "请求失败!" after kGetWaitMs without one. A card status that cannot be read
// (refused, or not one 16-byte record) empties the capacity texts and shows "请求失败!". A camera whose
// session ends answers none of these: each wait then ends at once, as at its time limit. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "app/model/PayloadRecording.h"
#include "app/params/core/alarm/WeekGrid.h"
#include "app/settings/core/ParamPage.h"

class MyDefCamera;

namespace zo::params {

namespace sdcmd {
inline constexpr int kCardState = 0x4187, kCardStatus = 0x7112, kFormat = 0x7113;
inline constexpr int kRecGet = 0x6105, kRecSet = 0x6106, kScheduleGet = 0x6107, kScheduleSet = 0x6108;
}  // namespace sdcmd

namespace sdtext {
inline constexpr const char* kMainStream = "主码流";
inline constexpr const char* kSubStream = "次码流";
inline constexpr const char* kThirdStream = "第三码流";
inline constexpr const char* kFormatFailed = "SD卡格式化失败!";
inline constexpr const char* kFormatDone = "SD卡格式化成功!";
inline constexpr const char* kFetching = "信息获取中，请稍候……";
inline constexpr const char* kSetting = "信息设置中，请稍候……";
inline constexpr const char* kFormatQuestion = "格式化将清除SD卡中的所有数据，是否继续?";
inline constexpr const char* kStreamQuestion = "切换码流将会导致设备重启，是否继续?";
inline constexpr const char* kLengthRange = "时间范围为15秒至900秒!";
inline constexpr const char* kSetOk = "设置成功!";
inline constexpr const char* kSetFailed = "设置失败!";
}  // namespace sdtext

struct SDCardForm {
  // Without a logged-in camera when the page came on show, only the capacity rows, "格式化" and the
  // upper "获取" are shown.
  bool recordingShown = false;
  bool planRecord = false;
  bool streamEnabled = false;
  std::vector<std::string> streamItems{sdtext::kMainStream, sdtext::kSubStream, sdtext::kThirdStream};
  int streamIndex = 0;
  std::string length;
  std::string total, available;
  bool formatEnabled = false;
  bool getEnabled = true;  // the lower "获取"
  bool setEnabled = true;
  // The week editor takes gestures once a schedule was read: one not read would not be sent.
  bool scheduleRead = false;
};

class SDCardSettings : public zo::settings::ParamPage {
 public:
  static constexpr int64_t kSaveTimeoutMs = 10000;
  // A format's answer may take the card's whole formatting time.
  static constexpr int64_t kFormatTimeoutMs = 60000;
  static constexpr int64_t kSettleMs = 1500;
  // How long the lower "获取" waits for either record after a click before it gives up.
  static constexpr int64_t kGetWaitMs = 10000;
  static constexpr int kMinLength = 15, kMaxLength = 900;
  using AppCameraOf = std::function<std::shared_ptr<MyDefCamera>(const zo::app::ParamCamera&)>;

  SDCardSettings(Deps deps, AppCameraOf appCamera);
  ~SDCardSettings() override;

  const SDCardForm& form() const { return form_; }
  SDCardForm& editForm() { return form_; }
  // The schedule's cells, shown and edited by the week editor.
  WeekGrid& grid() { return grid_; }
  const WeekGrid& grid() const { return grid_; }
  std::string editLength(const std::string& typed);
  bool savePending() const { return save_.has_value(); }
  bool formatPending() const { return formatTimer_ != 0; }

  // --- Buttons ---
  void clickToGetInfosOfSDCard();
  void clickToFormatSDCard();
  void clickToSelectAllList();
  void clickToClearAllList();
  void clickToSetInfosOfSDCard();

 protected:
  // --- What the widget supplies ---
  virtual void makeViews() {}
  virtual void removeViews() {}
  virtual void showForm(const SDCardForm& /*form*/) {}
  // The grid changed as a whole (a schedule reply, select all, clear all): one repaint.
  virtual void showGrid(const WeekGrid& /*grid*/) {}
  // A two-button question; `yes` runs when the operator confirms.
  virtual void confirm(const std::string& /*message*/, std::function<void()> /*yes*/) {}
  virtual void showDialog(const std::string& /*message*/) {}

  void buildViews() final;
  void sendRequests() final;
  void dropViews() final;
  void handleReply(const zo::app::ReplyEvent& reply) final;
  void connectionLost() final;

 private:
  struct Save {
    uint64_t id = 0;
    bool recSent = false, scheduleSent = false;
    bool recDone = false, scheduleDone = false;
    bool recOk = false, scheduleOk = false;
    zo::TimerId timeout = 0;
  };
  std::shared_ptr<MyDefCamera> appCamera() const;
  // Sends a command: what the session made of it (0 where the frame does not tell).
  template <class Page = SDCardSettings>
  int sendCounted(int command, const std::vector<uint8_t>& payload) {
    auto* page = static_cast<Page*>(this);
    if constexpr (std::is_void_v<decltype(page->send(command, payload))>) {
      page->send(command, payload);
      return 0;
    } else {
      return page->send(command, payload);
    }
  }
  void queries();
  void reenableGetLater();
  void respondsToTheSetBtn();
  void setReplied(bool rec, bool accepted);
  void finishSave();
  void endSaveNow();
  void getFailed();  // the lower "获取" back, with "请求失败!"
  void formatAnswered(bool done);
  void blockingNotice(const std::string& message);
  void removeNotice();

  AppCameraOf appCameraOf_;
  zo::app::Notices* notices_;
  SDCardForm form_;
  WeekGrid grid_;
  std::shared_ptr<SDCard> sdcard_;
  std::shared_ptr<RecAutoParam> recAutoParam_;
  std::shared_ptr<QuantumTime> quantumTime_;
  uint32_t nowStream_ = 0;
  std::optional<Save> save_;
  zo::TimerId formatTimer_ = 0;  // a format sent and not answered yet
  zo::TimerId getWait_ = 0;      // a click of the lower "获取" not answered yet
  uint64_t saves_ = 0;
};

}  // namespace zo::params
