/*
 * Builds pages that show a centred title and, if asked, a reason below it, and packs each one in
 * the MadePage record the shell's page table works with. The makers create a page without a parent
 * and hand it to made(), which reads from its static type which page interfaces it offers. The
 * live view's maker also shows the services' start notice, if there is one.
 */
#include "app/shell/qt/PlaceholderPages.h"

#include <QVBoxLayout>
#include <type_traits>

#include "app/shell/core/Texts.h"
#include "app/shell/qt/Theme.h"

namespace zo::shell {

PlaceholderPage::PlaceholderPage(const QString& objectName, const QString& title, QWidget* parent)
    : QWidget(parent), label_(new QLabel(title, this)) {
  setObjectName(objectName);
  // A QWidget subclass paints no style sheet background without this attribute. The #name selector
  // then keeps the colour off the child labels, so it depends on the object name set above.
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QString("#%1 { background-color: rgb(24, 36, 46); }").arg(objectName));
  label_->setObjectName(objectName + "Title");
  label_->setAlignment(Qt::AlignCenter);
  label_->setFont(theme::font(28, true));
  label_->setStyleSheet("color: rgb(123, 151, 180);");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
}

void PlaceholderPage::showReason(const QString& reason) {
  auto* label = new QLabel(reason, this);
  label->setObjectName(objectName() + "Reason");
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setWordWrap(true);
  label->setFont(theme::font(14, false));
  label->setStyleSheet("color: rgb(210, 220, 230);");
  // The cast holds because the constructor installs a QVBoxLayout.
  auto* box = static_cast<QVBoxLayout*>(layout());
  // The title drops to the bottom of its cell and the reason starts at the top of the next, so the
  // two meet.
  box->setAlignment(label_, Qt::AlignHCenter | Qt::AlignBottom);
  box->addWidget(label);
}

LiveShowPlaceholder::LiveShowPlaceholder(QWidget* parent)
    : PlaceholderPage("liveShowVC", QString::fromUtf8(text::kPreview), parent) {}
LocalPlayBackPlaceholder::LocalPlayBackPlaceholder(QWidget* parent)
    : PlaceholderPage("localPlayVC", QString::fromUtf8(text::kLocalPlayback), parent) {}
OnlinePlayBackPlaceholder::OnlinePlayBackPlaceholder(QWidget* parent)
    : PlaceholderPage("onlinePlayVC", QString::fromUtf8(text::kRemotePlayback), parent) {}
SettingPlaceholder::SettingPlaceholder(QWidget* parent)
    : PlaceholderPage("settingVC", QString::fromUtf8(text::kSettings), parent) {}

namespace {
// A made page with each interface the page has.
template <class P>
MadePage made(P* page) {
  // Interfaces the page lacks keep MadePage's defaults. The tests must be `if constexpr`: a plain
  // `if` would still compile the assignment, which has no conversion for a page without that base.
  MadePage m{page};
  if constexpr (std::is_base_of_v<LiveShowPage, P>) m.live = page;
  if constexpr (std::is_base_of_v<LocalPlayBackPage, P>) m.local = page;
  if constexpr (std::is_base_of_v<OnlinePlayBackPage, P>) m.online = page;
  if constexpr (std::is_base_of_v<SettingPage, P>) m.setting = page;
  return m;
}
}  // namespace

MadePage makeLiveShowPlaceholder(zo::app::AppServices& services) {
  auto* page = new LiveShowPlaceholder;
  if (!services.startNotice.empty()) page->showReason(QString::fromStdString(services.startNotice));
  return made(page);
}
MadePage makeLocalPlayBackPlaceholder(zo::app::AppServices&) { return made(new LocalPlayBackPlaceholder); }
MadePage makeOnlinePlayBackPlaceholder(zo::app::AppServices&) { return made(new OnlinePlayBackPlaceholder); }
MadePage makeSettingPlaceholder(zo::app::AppServices&) { return made(new SettingPlaceholder); }
MadePage makeDevLogsPlaceholder(zo::app::AppServices&) {
  // The static type here is the base class, so no interface is filled in, just the widget.
  return made(new PlaceholderPage("devLogsVC", QString()));
}

}  // namespace zo::shell
