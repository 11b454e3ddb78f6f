// zo-cli: drives the SDK and the media code from the command line. Each command lives in
// commands/ and registers itself.
#include "tools/common/registry.h"

int main(int argc, char** argv) { return zo::tools::runEntry("zo-cli", argc, argv); }
