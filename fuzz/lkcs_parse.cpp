// Receive-and-parse of the LKCS library fed arbitrary datagrams: each input is a key choice, a
// setup state and a run of length-prefixed datagrams. Every datagram goes through the datagram
// unscrambler and the parser, then to the channel machine of a connected session and to the
// setup handler of a session being set up (socket -1, so nothing is really sent), with send and
// idle passes and reads in between. Nothing may crash, read out of bounds or grow without bound.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "transport/lkcs/lkcs_channel.h"
#include "transport/lkcs/lkcs_codec.h"
#include "transport/lkcs/lkcs_session.h"
#include "transport/lkcs/lkcs_wire.h"

namespace {

struct NullSink : lkcs::SendSink {
  size_t sent = 0;
  void send(const lkcs::Dgram& d) override { sent += d.n; }
};

const char* const kKeys[] = {"", "k3y", "a-key-of-twenty-char"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const char* key = kKeys[data[0] % 3];
  uint8_t setup = data[1];
  data += 2, size -= 2;

  static lkcs::SessionFlags flags;
  static lkcs::ChannelCore* core = new lkcs::ChannelCore(flags);
  flags.reset();
  core->init();
  core->startSending();
  NullSink sink;

  // Slot 0 plays a session in setup: client or device, with a relay state.
  lkcs::Session& s = lkcs::lib().sessions[0];
  s.socket = -1;
  s.didw = lkcs::makeDid("TEST", 1, "ABCDE");
  s.bCorD = setup & 1;
  s.connected = 0;
  s.queryOnly = (setup >> 1) & 1;
  s.relayState = 0xFB + (setup >> 2) % 5;
  s.relayCounter = 1;  // the branch that does not pause between relays
  s.reqResult = lkcs::kPending;

  int64_t now = 0;
  while (size >= 2) {
    size_t n = (size_t{data[0]} << 8 | data[1]) % (lkcs::kMaxDatagram + 1);
    data += 2, size -= 2;
    if (n > size) n = size;
    uint8_t wire[lkcs::kMaxDatagram], plain[lkcs::kMaxDatagram];
    memcpy(wire, data, n);
    data += n, size -= n;
    lkcs::datagramUnscramble(key, wire, plain, n);
    uint8_t type = 0;
    uint16_t plen = 0;
    uint8_t payload[1600];
    int rc = lkcs::parse(plain, n, &type, &plen, payload, n % 3 == 0 ? 64 : sizeof payload);
    if (rc == lkcs::kParsed) {
      core->onDatagram(type, payload, plen, sink);
      if (type != lkcs::PKT_SdevRun) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        lkcs::handleSetupDatagram(0, type, payload, plen, from);
      }
      uint8_t out[64];
      lkcs::payloadDecode(payload, plen, out, sizeof out, key);
    } else {
      core->idlePass(rc == lkcs::kSocketError, now += 40, sink);
    }
    core->sendPass(sink);
    uint8_t buf[3000];
    bool waiting;
    core->read(plain[0] % 8, buf, sizeof buf, &waiting);
    core->readDatagram(plain[0] % 8, buf, 16);
    if (n > 8) core->write(plain[1] % 8, plain, n);
  }
  core->clear();
  return 0;
}
