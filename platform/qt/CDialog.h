// Modal dialogs built from a dialog template: controls placed in dialog
// units of the dialog's font, data exchange between controls and members,
// dialog keys (Tab, Enter, Escape), commands routed through message maps.
#pragma once

#include "CWnd.h"
#include "DataExchange.h"

class DialogKeyFilter;
class DialogWindow;

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Creates the window from the template, runs OnInitDialog and the modal
    // loop; gives the result passed to EndDialog, or -1 when the template
    // is unknown.
    virtual INT_PTR DoModal();
    void EndDialog(int result);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // TRUE: from the controls into the members (validating); FALSE: the other way.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    // Dialog keys: Escape cancels, Enter presses the focused or default
    // button (or OK); gives TRUE when it took the key.
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(UINT id, UINT code) override;

    CWnd* GetDlgItem(int id);
    // The focus to `control`; an edit's text is selected, so that typing replaces it.
    void GotoDlgCtrl(CWnd* control);
    // True while the dialog is shown modally and EndDialog has not been called.
    bool IsModalLoopRunning() const { return m_inModalLoop && !m_endRequested; }
    // Dialog units of this dialog's font in pixels (valid once created).
    int DialogUnitsToPixelsX(int units) const;
    int DialogUnitsToPixelsY(int units) const;
    int BaseUnitX() const { return m_baseX; }
    int BaseUnitY() const { return m_baseY; }

    // Files dropped on the window: with TRUE the window takes a drag that
    // carries one local file, and hands its full path to OnDropFile.
    void DragAcceptFiles(BOOL accept = TRUE);
    virtual void OnDropFile(const CString& path);

    // For the framework: a control's notification (ignored while a data
    // exchange is in progress, as the platform does).
    void SendNotify(UINT id, UINT code);

protected:
    virtual void DoDataExchange(CDataExchange* dx);

private:
    friend class DialogKeyFilter;
    bool Create();
    void TearDown();
    // The modal loop: the toolkit's for a dialog, a plain one for the
    // application's own window (see DS_APPWINDOW).
    void RunLoop();

    UINT m_templateId;
    CWnd* m_parent;
    DialogWindow* m_dialog = nullptr;
    DialogKeyFilter* m_keyFilter = nullptr;
    bool m_inModalLoop = false;
    bool m_appWindow = false; // an application window without a parent
    bool m_endRequested = false;
    int m_result = 0;
    bool m_lockNotify = false;
    int m_baseX = 8;
    int m_baseY = 16;
    struct TempWnd;
    TempWnd* m_temps = nullptr;
};
