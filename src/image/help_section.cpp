#include "image/help_section.h"
