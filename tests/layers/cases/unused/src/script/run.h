#pragma once
#include "platform/codes.h"
