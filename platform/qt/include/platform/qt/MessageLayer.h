// The Qt layer of the platform: what a Qt program installs after creating its QApplication so
// that the family's Win32-shaped message layer runs over the Qt event loop.
#pragma once

#include "platform/export.h"

// The message layer over the running QApplication, on its thread:
// - posted messages (PostMessage, cross-thread SendMessage) are delivered by its event loop;
// - PumpKeyMessages(), called now and then by long drawings, lets an Esc key reach its window
//   and keeps every other input event, timer and posted message for after the drawing. It looks
//   only once the GUI thread has been busy for 20 ms, and then at most every 20 ms.
TV_EXPORT void InstallQtMessageLayer();
TV_EXPORT void RemoveQtMessageLayer();

// Message boxes (MessageBox of the platform core) become QMessageBoxes run through RunModal.
TV_EXPORT void InstallQtMessageBoxes();

// Both of the above: what the main program calls once.
TV_EXPORT void InstallQtPlatform();

// True on the thread of the QApplication (the GUI thread); false without an application.
TV_EXPORT bool IsGuiThread();
