// Feeds arbitrary bytes, with arbitrary claimed sizes, to every device-reply reader of the
// application model. The first byte picks the reader, the second shifts the size the reader is
// told (which may be negative or smaller than the bytes present; never larger, since a caller
// always passes the bytes it holds).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/model/PayloadAlarm.h"
#include "app/model/PayloadRecording.h"
#include "app/model/PayloadTime.h"
#include "app/model/PayloadWifi.h"
#include "app/params/core/wifi/WifiScan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t which = data[0];
  const uint8_t shrink = data[1];
  // Copy into a buffer of exactly the bytes present so any over-read is caught.
  std::vector<uint8_t> body(data + 2, data + size);
  const uint8_t* p = body.empty() ? nullptr : body.data();
  int n = static_cast<int>(body.size());
  if (shrink & 0x80)
    n = -static_cast<int>(shrink & 0x7F);  // negative sizes
  else if (shrink)
    n = n > shrink ? n - shrink : 0;

  switch (which % 23) {
    case 0:
      if (auto z = newTimeZone::initWithData(p, n)) (void)z->model();
      break;
    case 1:
      if (auto t = TimeNTPInfo::initWithData(p, n)) (void)t->model();
      break;
    case 2:
      (void)NetParam::initWithData(p, n);
      break;
    case 3:
      (void)DeviceInfo::initWithNewData(p, n)->netType();
      break;
    case 4:
      (void)DeviceInfo::initWithData(p, n);
      break;
    case 5:
      if (auto f = FishDevInfo::initWithData(p, n)) (void)f->model();
      break;
    case 6:
      if (auto w = WifiParam::initWithData(p, n, which & 0x20))
        (void)w->model(), (void)w->modelCheck(), (void)w->modelTrans();
      break;
    case 7:
      if (auto ap = WifiAp::initWithSWifiAp(p, n)) (void)ap->description();
      break;
    case 8:
      if (auto ap = WifiAp::initWithSWifiApNew(p, n)) (void)ap->strEncType();
      break;
    case 9:
      (void)WifiList::initWithData(p, n);
      break;
    case 10:
      (void)WifiList::readExtendedScan(p, n);
      break;
    case 11:
      if (auto m = MdParam::initWithData(p, n)) (void)m->model(), (void)m->sensi();
      break;
    case 12:
      if (auto a = AudioAlarmParam::initWithData(p, n)) (void)a->model();
      break;
    case 13:
      if (auto e = ExternalAlarmParam::initWithData(p, n)) (void)e->model();
      break;
    case 14:
      if (auto l = AlarmLinkageParam::initWithData(p, n)) (void)l->model();
      break;
    case 15:
      if (auto s = alarmSoundModel::initWithData(p, n)) (void)s->model();
      break;
    case 16:
      if (auto sd = SDCard::initWithData(p, n)) (void)sd->total();
      break;
    case 17:
      if (auto sd = SDCard::initWithStateCheckData(p, n)) (void)sd->stateModel();
      break;
    case 18:
      if (auto r = RecAutoParam::initWihtData(p, n)) (void)r->model();
      break;
    case 19: {
      auto q = QuantumTime::initWithData(p, n);
      if (!q) break;
      (void)q->model();
      if (!q->recordDayArray.empty()) q->recordDayArray[which % 7]->removeOneTimeAndRefresh(shrink % 5);
      break;
    }
    case 20:
      if (auto t = TimeParam::initWithData(p, n)) (void)t->model();
      break;
    case 21:
      if (auto z = TimeZone::initWithData(p, n)) (void)z->model();
      break;
    case 22: {
      // The Wi-Fi page's extended scan: the bytes are packets, each after a u16 length, gathered
      // into one scan as the page gathers them. Each packet's count and last flag are whatever its
      // bytes say; what it adds is bounded by its bytes, its count and the scan's cap.
      zo::params::WifiAps scan;
      size_t at = 0;
      while (at + 2 <= body.size()) {
        const size_t len = std::min<size_t>(body[at] | (body[at + 1] << 8), body.size() - at - 2);
        at += 2;
        const uint8_t* bytes = body.data() + at;
        const size_t before = scan.size();
        const auto packet = zo::params::addExtendedScanPacket(scan, bytes, static_cast<int>(len));
        auto word = [&](size_t o) {
          return uint32_t(bytes[o]) | uint32_t(bytes[o + 1]) << 8 | uint32_t(bytes[o + 2]) << 16 |
                 uint32_t(bytes[o + 3]) << 24;
        };
        const bool carries = len >= 8;
        const size_t held = carries ? std::min<size_t>(word(0), (len - 8) / 68) : 0;
        const size_t room = zo::params::ExtendedScanPacket::kMaxScanEntries - before;
        if (packet.carried != carries || packet.read != held || packet.added != std::min(held, room) ||
            packet.dropped != packet.read - packet.added || scan.size() != before + packet.added ||
            (carries && packet.last != (word(4) == 1)))
          __builtin_trap();
        at += len;
      }
      zo::params::WifiAps once;
      zo::params::appendOncePerSsid(once, scan);
      for (const auto& ap : once) (void)ap->strEncType();
      break;
    }
  }
  return 0;
}
