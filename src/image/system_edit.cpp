#include "image/system_edit.h"
