#pragma once
#include "effects/player.h"
