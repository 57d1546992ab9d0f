// The files the map model reads as documents and layers are regular files: a device or a named
// pipe given in their place would block the open or never come to an end. The checks are the
// family's own (support/RegularFile.h), named here in the model's namespace.
#pragma once

#include "support/RegularFile.h"

namespace lumbra {

using ::IsRegularFile;
using ::IsSpecialFile;
using ::OpenRegularFile;

}  // namespace lumbra
