#pragma once
#include "objects/object.h"
#include "effects/player.h"
