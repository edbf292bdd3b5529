#include "image/channel_edit.h"
