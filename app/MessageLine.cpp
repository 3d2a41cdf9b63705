// The main window's message line: results and failures of the commands.
#include "MainDialog.h"

void CMainDialog::ShowMessage(const char* text) {
    m_failureShown.Empty();
    m_messageEdit.SetWindowText(text);
}

void CMainDialog::ShowFailure(const char* text) {
    m_failureShown = text;
    m_messageEdit.SetWindowText(text);
}

void CMainDialog::ClearStaleFailure() {
    if (m_failureShown.IsEmpty())
        return;
    CString shown;
    m_messageEdit.GetWindowText(shown);
    // Only the failure itself goes; a note shown over it since stays.
    if (shown == m_failureShown)
        ShowMessage("");
    m_failureShown.Empty();
}
