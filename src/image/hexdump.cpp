#include "image/hexdump.h"
