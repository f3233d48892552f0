#pragma once
#include "platform/codes.h"
#include "script/other.h"
#include "fvplugin.h"
