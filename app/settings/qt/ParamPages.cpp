#include "app/settings/qt/ParamPages.h"

#include <QCheckBox>
#include <QPushButton>

#include "app/model/DataBase.h"
#include "app/params/qt/NetWorkSettingsViewController.h"
#include "app/params/qt/account/LoginInInfoSettingsViewController.h"
#include "app/params/qt/alarm/AlertSettingsViewController.h"
#include "app/params/qt/alarm/MediaSettingsViewControllers.h"
#include "app/params/qt/alarm/SDCardSettingsViewController.h"
#include "app/params/qt/system/SystemSettingsViewController.h"
#include "app/params/qt/wifi/WireLessSettingsViewController.h"
#include "app/settings/core/SettingTexts.h"
#include "app/shell/qt/CommonWidgets.h"
#include "app/shell/qt/Theme.h"

namespace zo::settings {

namespace {

QString qs(const char* s) { return QString::fromUtf8(s); }

// The style sheet selects by object name, so the background applies to the page and is not
// inherited by its controls. A QWidget subclass needs WA_StyledBackground to paint a style sheet
// background.
void pageLook(QWidget* page, const QString& name) {
  page->setObjectName(name);
  page->setAttribute(Qt::WA_StyledBackground, true);
  page->setStyleSheet(QString("#%1 { background-color: rgb(33, 50, 62); }").arg(name));
}

}  // namespace

ParamStandInPage::ParamStandInPage(const QString& objectName, const QString& title, Deps deps,
                                   QWidget* parent)
    : QWidget(parent), ParamPage(deps), title_(title) {
  pageLook(this, objectName);
}

void ParamStandInPage::buildViews() {
  // Counts how often the page has been built.
  ++visits;
  auto* label = new QLabel(this);
  label->setObjectName(objectName() + "_camera");
  label->setFont(zo::shell::theme::font(20, true));
  label->setStyleSheet("color: rgb(123, 151, 180);");
  label->setAlignment(Qt::AlignCenter);
  // Without a bound camera the second line is empty.
  label->setText(title_ + "\n" + (myCamera() ? QString::fromStdString(myCamera()->uid()) : QString()));
  // Takes the page's size at this moment; no layout is involved, so a later resize does not move
  // the label.
  label->setGeometry(rect());
  label->show();
  label_ = label;
}

void ParamStandInPage::dropViews() { dropContent(this); }

BoundStandInPage::BoundStandInPage(const QString& objectName, QWidget* parent) : QWidget(parent) {
  pageLook(this, objectName);
}

PicutreSettingsViewController::PicutreSettingsViewController(QWidget* parent) : QWidget(parent) {
  pageLook(this, "pictureSetVC");
}

// Makes the box anew on each call, so every activate() needs its deactivate() before the next one,
// or a second box would lie over the first.
void PicutreSettingsViewController::activate() {
  auto* box = new zo::shell::CircleBorderView(this);
  box->setObjectName("_smartTrack_V");
  box->setGeometry(QRectF(13.89, 0, 444.44, 77.29).toRect());
  box->setTotalBgColor(QColor(231, 231, 231));
  box->setTitle(qs("智能追踪"));
  const int h = box->height(), w = box->width();
  // The box is 77 px high after rounding, so the row starts at y = 77 - 20 - 25 = 32.
  const int y = h - 20 - 25;  // 20 px above the box's bottom edge
  auto* check = new QCheckBox(qs("智能追踪"), box);
  check->setObjectName("_smartTrack_Btn");
  check->setGeometry(10, y, w / 2, 25);
  auto* set = new QPushButton(qs("设置"), box);
  set->setObjectName("_setSmartTrackInfos_Btn");
  // Laid out from the right edge: in a box 444 px wide this button starts at 359 and the next at
  // 274, each 75 px wide with 10 px between them. The check box ends at 232, clear of both.
  set->setGeometry(w - 85, y, 75, 25);
  auto* get = new QPushButton(qs("获取"), box);
  get->setObjectName("_getSmartTrackInfos_Btn");
  get->setGeometry(w - 85 - 85, y, 75, 25);
  box->show();
  for (QWidget* c : box->findChildren<QWidget*>()) c->show();
}

void PicutreSettingsViewController::deactivate() { dropContent(this); }

OneButtonPlaceholderPage::OneButtonPlaceholderPage(const QString& objectName, const QString& title,
                                                   QWidget* parent)
    : QWidget(parent) {
  pageLook(this, objectName);
  auto* button = new QPushButton(title, this);
  button->setObjectName(objectName + "_button");
  button->setGeometry(10, 20, 300, 300);
}

void OneButtonPlaceholderPage::deactivate() { dropContent(this); }

// The context must carry a scheduler, as it is dereferenced here; the camera events and notices
// are handed on as pointers. The caller owns the returned pages.
ParamNavigator::PageSet makeParamPages(const SettingContext& context) {
  zo::app::AppServices& s = context.services;
  ParamPage::Deps deps{*s.scheduler, s.cameraEvents, s.notices};

  ParamNavigator::PageSet set;
  auto put = [&set](ParamPageKind kind, std::unique_ptr<BoundPage> page) {
    // The kind's value is the index into the set, so the order of the calls below does not matter,
    // but a kind put twice would destroy its first page. A new kind needs a slot in the set as
    // well as a line here.
    set[static_cast<size_t>(kind)] = std::move(page);
  };
  // The application camera of the page's bound camera (none without the database).
  ::DataBase* db = s.database;
  // The lookup is by uid in the camera set as it stands at the time of the call. The database
  // pointer is captured by value, so the database must outlive the pages that keep this function.
  auto appCamera = [db](const zo::app::ParamCamera& camera) -> std::shared_ptr<MyDefCamera> {
    return db ? DataBase::cameraWithUid(db->cameras_TbxSet(), camera.uid()) : nullptr;
  };
  put(ParamPageKind::Video, std::make_unique<zo::params::VideoSettingsViewController>());
  put(ParamPageKind::Picture, std::make_unique<PicutreSettingsViewController>());
  put(ParamPageKind::Audio, std::make_unique<zo::params::AudioSettingsViewController>());
  // The alarm and SD card pages take the lookup as well as deps, because they work with the
  // application's camera object besides the bound one.
  put(ParamPageKind::Alert, std::make_unique<zo::params::AlertSettingsViewController>(deps, appCamera));
  put(ParamPageKind::Network, std::make_unique<zo::params::NetWorkSettingsViewController>());
  put(ParamPageKind::SDCard, std::make_unique<zo::params::SDCardSettingsViewController>(deps, appCamera));
  // Placeholder pages receive neither deps nor the lookup, so they cannot reach a camera through
  // them.
  put(ParamPageKind::TimingPhoto,
      std::make_unique<OneButtonPlaceholderPage>("timinphotoSetVC", qs("定时抓拍")));
  put(ParamPageKind::CloudDeck, std::make_unique<OneButtonPlaceholderPage>("cloudDeckSetVC", qs("云台")));
  put(ParamPageKind::LoginInfo, std::make_unique<zo::params::LoginInInfoSettingsViewController>(deps));
  put(ParamPageKind::System, std::make_unique<zo::params::SystemSettingsViewController>(deps));
  put(ParamPageKind::Wireless, std::make_unique<zo::params::WireLessSettingsViewController>(deps));
  put(ParamPageKind::MoveDetection,
      std::make_unique<OneButtonPlaceholderPage>("moveDetetionSetVC", qs("移动侦测")));
  return set;
}

}  // namespace zo::settings
