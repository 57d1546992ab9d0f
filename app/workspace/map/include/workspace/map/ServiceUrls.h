// The addresses of the forest-stand and address services, below the base address the setting
// "serviceUrl" holds.
#pragma once

#include "shell/StrW.h"

// The base address with a '/' at its end.
CStrW ServiceBase(const CStrW& baseUrl);
// "request/info_bycoord.php?x=%.2f&y=%.2f" below the base address.
CStrW StandQueryUrl(const CStrW& baseUrl, double x, double y);
// "request/eraldis_info.php?id=" with the id percent-encoded.
CStrW StandPageUrl(const CStrW& baseUrl, const CStrW& id);
