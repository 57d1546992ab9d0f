#pragma once
// Marks a symbol as part of a library's public, visible interface.
#define TV_EXPORT __attribute__((visibility("default")))
#define TV_EXTERN_C extern "C" __attribute__((visibility("default")))
