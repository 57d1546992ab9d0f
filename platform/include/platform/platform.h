// The platform core: everything the family needs of the operating system, without Qt.
#pragma once

#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/module.h"
#include "platform/msgbox.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/syserror.h"
#include "platform/wintypes.h"
#include "platform/writefailure.h"
