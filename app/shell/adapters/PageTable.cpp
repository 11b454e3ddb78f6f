// The client's page table. The screens still to come are stand-ins here; each screen's folder
// replaces its row with its own maker.
#include "app/shell/qt/PageTable.h"

#include "app/liveview/qt/LiveShowViewController.h"
#include "app/playback/qt/LocalPlayBackViewController.h"
#include "app/playback/qt/remote/OnlinePlayBackViewController.h"
#include "app/settings/qt/SettingViewController.h"
#include "app/shell/qt/PlaceholderPages.h"

namespace zo::shell {

PageTable standardPageTable() {
  return {
      {Page::LiveShow, zo::liveview::makeLiveShowPage},
      {Page::LocalPlayBack, zo::playback::makeLocalPlayBackPage},
      {Page::OnlinePlayBack, zo::remote::makeOnlinePlayBackPage},
      {Page::Setting, zo::settings::makeSettingViewController},
      {Page::DevLogs, makeDevLogsPlaceholder},
  };
}

}  // namespace zo::shell
