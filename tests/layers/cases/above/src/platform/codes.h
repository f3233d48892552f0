#pragma once
// comment
  #  include "objects/object.h"
