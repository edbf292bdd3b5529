#include "image/channel_record.h"
