/*
 * Runs a page's visits, with visit_ as the token that marks one. activate() makes the token, then
 * views, subscriptions and requests in that order; deactivate() ends the visit and drops the
 * views. post() and after() wrap their tasks in a weak hold on the token, so ending the visit
 * silences whatever is still queued.
 */
#include "app/settings/core/ParamPage.h"

#include "app/settings/core/SettingTexts.h"

namespace zo::settings {

ParamPage::ParamPage(Deps deps) : scheduler_(deps.scheduler), hub_(deps.hub), notices_(deps.notices) {}

ParamPage::~ParamPage() {
  // Not deactivate(): a derived page's part is gone by now. The subscription ends with its token
  // and deferred work finds no visit.
  visit_.reset();
  replies_.reset();
  states_.reset();
  for (zo::TimerId id : timers_) scheduler_.cancel(id);
  // Notices carry this page as their owner; deactivate() leaves them alone, so they are taken back
  // here.
  if (notices_) notices_->remove(this);
}

void ParamPage::activate() {
  if (visit_) return;
  visit_ = std::make_shared<int>(0);
  buildViews();
  if (hub_ && myCamera_) {
    // Copied for the whole visit: setMyCamera() may swap the camera meanwhile, but the filters
    // keep the UID the visit began with.
    std::string uid = myCamera_->uid();
    replies_ = hub_->onReply([this, uid](const zo::app::ReplyEvent& reply) {
      if (visit_ && reply.uid == uid) handleReply(reply);
    });
    states_ = hub_->onConnectState([this, uid](const zo::app::ConnectStateEvent& e) {
      if (visit_ && e.uid == uid && e.state != kLoggedIn) connectionLost();
    });
  }
  sendRequests();
}

void ParamPage::deactivate() {
  if (!visit_) return;
  replies_.reset();
  states_.reset();
  // Gone before dropViews(), so anything a page posts from there is ignored.
  visit_.reset();
  for (zo::TimerId id : timers_) scheduler_.cancel(id);
  timers_.clear();
  dropViews();
}

int ParamPage::connectState() const { return myCamera_ ? myCamera_->connectState() : 0; }

bool ParamPage::checkConnected() {
  if (connectState() == kLoggedIn) return true;
  notice(text::kNotConnected);
  return false;
}

int ParamPage::send(int command, const std::vector<uint8_t>& payload) {
  return myCamera_ ? myCamera_->sendIOCtrl(command, payload) : -1;
}

bool ParamPage::hasCommand(int command) const { return myCamera_ && myCamera_->hasCommand(command); }

void ParamPage::notice(const std::string& message, double seconds, bool blocking) {
  if (notices_) notices_->showFor(this, seconds, blocking, message);
}

zo::Task ParamPage::forThisVisit(zo::Task task) {
  std::weak_ptr<int> visit = visit_;
  return [visit, task = std::move(task)] {
    if (visit.lock()) task();
  };
}

void ParamPage::post(zo::Task task) {
  if (visit_) scheduler_.post(forThisVisit(std::move(task)));
}

zo::TimerId ParamPage::after(int64_t delayMs, zo::Task task) {
  if (!visit_) return 0;
  // Shared because the callback is built before the scheduler returns the id; the assignment fills
  // in the value the callback reads later.
  auto id = std::make_shared<zo::TimerId>(0);
  zo::Task wrapped = forThisVisit(std::move(task));
  // The timer forgets itself when it fires; the visit guard comes first, so a page that is gone
  // is never touched.
  std::weak_ptr<int> visit = visit_;
  *id = scheduler_.after(delayMs, [this, visit, id, wrapped] {
    if (!visit.lock()) return;
    // Forgotten before the task runs, so a task that ends the visit does not cancel the timer now
    // firing.
    timers_.erase(*id);
    wrapped();
  });
  timers_.insert(*id);
  return *id;
}

}  // namespace zo::settings
