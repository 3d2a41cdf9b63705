// The usual questions before work could be lost, as modal message boxes over
// the active window, and a file name as the windows show it.
#pragma once

#include "AfxTypes.h"
#include "CString.h"

// "Save", "Discard" and "Cancel" (Escape): IDYES, IDNO or IDCANCEL.
int AskSaveDiscardCancel(const char* text);
// "Overwrite" and "Cancel" (Escape, and the default): IDOK or IDCANCEL.
int AskOverwriteCancel(const char* text);
// "Restore", "Keep Current" and "Later" (Escape, and the default): IDYES,
// IDNO or IDCANCEL.
int AskRestoreKeepLater(const char* text);

constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The last part of `path` in the windows' 8-bit text: the file system's
// bytes read as UTF-8, each byte that is not valid UTF-8 shown as "\xHH" (as
// the file dialog shows it), a character that 8 bits do not hold shown as
// "?", and control characters as "?" too.
CString DisplayFileName(const CString& path);
