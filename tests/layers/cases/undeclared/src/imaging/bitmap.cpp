// decodes
#include "imaging/bitmap.h"

#include "platform/codes.h"
