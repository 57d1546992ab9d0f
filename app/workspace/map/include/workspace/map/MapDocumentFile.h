// Why the map document's file cannot be read or written, in the words the operator is shown.
#pragma once

#include "shell/StrW.h"

// Empty when path names a regular file this process can open for reading; otherwise why not
// (missing, a folder, a pipe or device, a loop of links, no permission). A pipe or a device is
// never opened, so nothing waits on one.
CStrW UnreadableDocumentReason(const CStrW& path);

// Why a save of the document at path failed, as its folder shows it: no document, a folder that
// is gone, not a folder or not writable, a full disk. Otherwise the text that sends the operator
// to the map library's log, which holds the writer's own reason.
CStrW SaveFailureReason(const CStrW& path);

// Why the map library refused to write the document (GetSaveRefusal: SAVE_REFUSED_...), naming
// the layer that the document's form cannot hold.
CStrW SaveRefusalReason(int refusal, const CStrW& layer);
