#include "image/squelch_codes.h"
