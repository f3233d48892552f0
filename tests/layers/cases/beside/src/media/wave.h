#pragma once
#include "services/http.h"
