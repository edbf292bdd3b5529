// new, show, dump, set-band, set-system, set-channel
#include "commands.h"
