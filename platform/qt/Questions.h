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
// "Use It" and "Trace Without It" (Escape, and the default): IDOK or
// IDCANCEL.
int AskUseOrTraceWithout(const char* text);

constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The last part of `path` as the windows show it (in titles, messages and
// questions, which take UTF-8): the file system's bytes where they are
// valid UTF-8, each byte that is not as "\xHH" (as the file dialog shows
// it), and control characters as "?".
CString DisplayFileName(const CString& path);
