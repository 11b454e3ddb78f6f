// The camera's Wi-Fi page ("无线连接设置"): the network table with "搜索", and the form that tests
// ("WiFi检测") or sets ("设置") a network, drawn from WireLessSettings and made afresh on every
// visit. Every edit of the form goes back to the page at once.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include "app/params/core/wifi/WireLessSettings.h"

namespace zo::params {

class WireLessSettingsViewController : public QWidget, public WireLessSettings {
  Q_OBJECT
 public:
  explicit WireLessSettingsViewController(Deps deps, QWidget* parent = nullptr);

 protected:
  void buildViews() override;
  void dropViews() override;
  void showForm(const WifiForm& form) override;
  void showTable(const WifiAps& rows) override;
  void showButtons(const WifiButtons& buttons) override;
  void showScanProgress(double fraction) override;

 private:
  void formEdited();

  QPointer<QTableWidget> searchWifi_TabV;
  QPointer<QPushButton> search_Btn, wifiTest_Btn, set_Btn;
  QPointer<QProgressBar> searchProgress_Slider, testProgress_Slider;
  QPointer<QLineEdit> ssid_TF, secretKey_TF, sureSecretKey_TF;
  QPointer<QComboBox> connectWay_PopBtn, safeType_PopBtn;
  bool filling_ = false;
};

}  // namespace zo::params
