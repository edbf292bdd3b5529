#include "image/data_file.h"
