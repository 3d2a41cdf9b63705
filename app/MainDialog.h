// The main window: the settings of a run, the message line, progress, time
// and the listing; Start/Stop, the change of notation, the menu commands.
#pragma once

#include "Afx.h"
#include "CListingBox.h"
#include "resource.h"

#include <memory>
#include <string>

class TracedListing;

class CMainDialog : public CDialog {
public:
    explicit CMainDialog(CWnd* parent = nullptr);
    ~CMainDialog() override;

    enum { IDD = IDD_ZOVA_DIALOG };

    CButton m_startButton;
    CEdit m_timeEdit;
    CEdit m_messageEdit;
    CComboBox m_rangeModeCombo;
    CProgressCtrl m_progress;
    CListingBox m_listing;
    CComboBox m_offsetModeCombo;
    int m_accIs8Bit = 0;
    int m_indexIs8Bit = 0;
    CString m_endText = "0";
    CString m_startText = "0";
    int m_offsetModeIndex = -1;
    int m_rangeModeIndex = -1;
    int m_prevOffsetMode; // set by OnInitDialog
    HICON m_hIcon = nullptr;
    // The ROM named on the command line, loaded once the window is set up
    // (empty for none).
    CString m_romAtStart;

    // Handlers, in the order of the message map (public so that the
    // commands can be driven directly).
    afx_msg void OnExit();
    afx_msg void OnLoad();
    afx_msg void OnAppend();
    afx_msg void OnNew();
    afx_msg void OnStart();
    afx_msg void OnOffsetModeChange();
    afx_msg void OnClose();
    afx_msg void OnRangeModeChange();
    afx_msg void OnSave();
    afx_msg void OnGetRawText();
    afx_msg void OnAppAbout();

    // The Load command for the ROM at `path`, or, when `path` is null, for
    // the ROM that the user picks in the open-file dialog. The menu, the
    // command line and a file dropped on the window all load through it.
    void LoadRom(const CString* path);
    // A file dropped on the window is loaded as Load loads a ROM.
    void OnDropFile(const CString& path) override;
    afx_msg void OnSavePatch();
    afx_msg void OnApplyPatch();
    afx_msg void OnFixChecksum();
    // The image under another name; the window then works on that file.
    afx_msg void OnSaveAs();
    // The facts of the internal header, in a window of lines to read and copy.
    afx_msg void OnRomInfo();

    // The title: the loaded ROM's file name, with the modified marker while
    // it holds unsaved patches.
    void UpdateTitle();

    // The traced listing beside the linear one (View menu), with its project.
    TracedListing* Traced() const { return m_traced.get(); }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    // Escape: asks about unsaved patches first.
    void OnCancel() override;
    // The window is going: the run no longer reaches it.
    void OnDestroy() override;

private:
    // At Start: a note in the message line while the ROM holds offsets that
    // the listing's six digits cannot write in the chosen notation, and
    // what the line showed before, back again once they fit.
    void NoteOffsetWrap();
    CString m_wrapNote;
    CString m_messageBeforeWrapNote;
    // The message line, where every result and failure is told: a result
    // replaces whatever it shows; a failure is remembered, so that a later
    // action that succeeds without a message of its own clears it
    // (ClearStaleFailure) instead of leaving it standing.
    void ShowMessage(const char* text);
    void ShowFailure(const char* text);
    void Tell(const std::string& message) { ShowMessage(message.c_str()); }
    void TellFailure(const std::string& message) { ShowFailure(message.c_str()); }
    void ClearStaleFailure();
    // After a Load: what the ROM's header says, in one line.
    void ShowLoadSummary();
    CString m_failureShown; // the last failure shown, while it may still stand
    // Saves the ROM image, asking first when the file changed on disk since
    // it was loaded; false when it was not saved (cancelled, or failed: the
    // message line says why).
    bool SaveRom();
    // The message line after a Save or Save Text > New of `path` that
    // succeeded: empty, or why the file was written in place.
    void ShowSaved(const CString& path, const std::string& inPlace);
    // After a Load: offers back the copy of the old bytes that an in-place
    // save, killed before its end, left (Restore / Keep Current / Later).
    void OfferLeftoverBackup();
    // With unsaved patches, asks Save / Discard / Cancel; true when the
    // caller may go on (saved or discarded), false to leave all as it is.
    bool ConfirmDiscardChanges();
    bool m_closeConfirmed = false; // the close box asked already
    // Save Text while the traced listing is shown: its text or ca65 source.
    void SaveTracedText(bool append);
    std::unique_ptr<TracedListing> m_traced;

protected:
    DECLARE_MESSAGE_MAP()
};
