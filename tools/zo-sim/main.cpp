// zo-sim: simulated peers for tests and demos (P2P server, relay, lossy proxy, camera, UID list,
// LAN and push peers). Each mode lives in modes/ and registers itself.
#include "tools/common/registry.h"

int main(int argc, char** argv) { return zo::tools::runEntry("zo-sim", argc, argv); }
