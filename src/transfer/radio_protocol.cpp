#include "transfer/radio_protocol.h"
