// standin: stub of the remote command line: nothing is installed.
#include "jov/system.h"

void remote_cli_install() {}
