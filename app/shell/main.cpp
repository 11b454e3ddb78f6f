// The desktop client: the client's start-up, options included, and nothing else.
#include "app/shell/client/ClientMain.h"

int main(int argc, char** argv) { return zo::shell::runClient(argc, argv); }
