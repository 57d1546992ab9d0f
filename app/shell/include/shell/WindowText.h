// Texts and numbers in windows: labels, edits, buttons, group boxes, combo boxes, and the title
// of any other window.
#pragma once

#include "shell/StrW.h"

class QWidget;
class CTextTable;

// Sets the text a window shows; nothing for a null window.
void SetWindowStr(QWidget* window, const CStrW& text);
// The text a window shows; empty for a null window.
CStrW GetWindowStr(QWidget* window);
// CStrW::SetNumber, then the text is set when the window exists.
void SetWindowNumber(QWidget* window, double value, int decimals);
// CStrW::ToDouble of the window's text (a comma or a full stop as the decimal point).
double GetWindowDouble(QWidget* window);
// Sets the window's text to the program's UI text for key (def when it has none).
void SetWindowUIText(QWidget* window, const CStrW& key, const CStrW& def);
// The same with the given text table.
void SetWindowUIText(const CTextTable& table, QWidget* window, const CStrW& key, const CStrW& def);
// Sets the text of the parent's control with the id (found by its object name, as controls
// built from a control table have it) to the UI text for key; nothing when either is missing.
void SetDlgItemUIText(const CTextTable& table, QWidget* parent, int id, const CStrW& key,
                      const CStrW& def);
// The same with the program's text table.
void SetDlgItemUIText(QWidget* parent, int id, const CStrW& key, const CStrW& def);
