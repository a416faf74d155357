// standin: stub of the sound output's configuration: the device cannot be configured.
#include "jov/host.h"

int sound_configure() { return 0; }
