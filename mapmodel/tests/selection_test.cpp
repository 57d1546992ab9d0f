#include "DrawTestUtil.h"
