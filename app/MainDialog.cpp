#include "MainDialog.h"

#include "DisasmApp.h"
#include "FormatTables.h"
#include "Notation.h"
#include "ProgramDir.h"
#include "Run.h"
#include "RunWait.h"
#include "TracedListing.h"
#include "WindowRunView.h"

CMainDialog::CMainDialog(CWnd* parent) : CDialog(IDD, parent) {
    if (CWinApp* app = AfxGetApp())
        m_hIcon = app->LoadIcon(IDI_WINDOW_ICON);
}

CMainDialog::~CMainDialog() {
    if (g_windowRunView.IsAttachedTo(this))
        g_windowRunView.Detach();
}

void CMainDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_START, m_startButton);
    DDX_Control(dx, IDC_TIME, m_timeEdit);
    DDX_Control(dx, IDC_MESSAGE, m_messageEdit);
    DDX_Control(dx, IDC_RANGE_MODE, m_rangeModeCombo);
    DDX_Control(dx, IDC_PROGRESS, m_progress);
    DDX_Control(dx, IDC_LISTING, m_listing);
    DDX_Control(dx, IDC_OFFSET_MODE, m_offsetModeCombo);
    DDX_Check(dx, IDC_ACC_8BIT, m_accIs8Bit);
    DDX_Check(dx, IDC_INDEX_8BIT, m_indexIs8Bit);
    DDX_Text(dx, IDC_END_OFFSET, m_endText);
    DDV_MaxChars(dx, m_endText, 6);
    DDX_Text(dx, IDC_START_OFFSET, m_startText);
    DDV_MaxChars(dx, m_startText, 6);
    DDX_CBIndex(dx, IDC_OFFSET_MODE, m_offsetModeIndex);
    DDX_CBIndex(dx, IDC_RANGE_MODE, m_rangeModeIndex);
    // The run reads these four as they stand after the last exchange.
    g_windowRunView.PublishSettings(m_accIs8Bit, m_indexIs8Bit, m_startText, m_endText);
}

BEGIN_MESSAGE_MAP(CMainDialog, CDialog)
ON_COMMAND(ID_FILE_EXIT, OnExit)
ON_COMMAND(ID_FILE_LOAD, OnLoad)
ON_COMMAND(ID_SAVETEXT_APPEND, OnAppend)
ON_COMMAND(ID_SAVETEXT_NEW, OnNew)
ON_BN_CLICKED(IDC_START, OnStart)
ON_CBN_SELCHANGE(IDC_OFFSET_MODE, OnOffsetModeChange)
ON_WM_CLOSE()
ON_CBN_SELCHANGE(IDC_RANGE_MODE, OnRangeModeChange)
ON_COMMAND(ID_FILE_SAVE, OnSave)
ON_BN_CLICKED(IDC_GET_RAW_TEXT, OnGetRawText)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_FILE_SAVE_PATCH, OnSavePatch)
ON_COMMAND(ID_FILE_APPLY_PATCH, OnApplyPatch)
ON_COMMAND(ID_FILE_FIX_CHECKSUM, OnFixChecksum)
ON_COMMAND(ID_FILE_SAVE_AS, OnSaveAs)
ON_COMMAND(ID_FILE_ROM_INFO, OnRomInfo)
END_MESSAGE_MAP()

BOOL CMainDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    g_isRunning = 0;
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    m_prevOffsetMode = OFFSET_MODE_NONE;
    // The program file's directory, without a trailing separator (no length limit).
    g_programDir = GetProgramDirectory();
    g_windowRunView.Attach(this);
    g_runBindings = g_windowRunView.Bindings();
    m_listing.SetItemHeight(0, LISTING_ROW_HEIGHT);
    m_offsetModeCombo.SetCurSel(0);
    m_rangeModeCombo.SetCurSel(0);
    m_listing.m_onPatched = [this] {
        UpdateTitle();
        ClearStaleFailure();
    };
    m_traced = std::make_unique<TracedListing>(
        *this, [this](const std::string& message) { Tell(message); },
        [this](const std::string& message) { TellFailure(message); }, [this] { UpdateTitle(); });
    // A patch in the traced view: the linear listing shows it too.
    m_traced->onPatched = [this] {
        ClearStaleFailure();
        if (m_listing.GetCount() > 0 && !RunExists())
            LaunchWindowRun();
    };
    m_traced->Install(IDC_LISTING);
    UpdateTitle();
    // The first control a user types into has the focus, its text selected.
    GotoDlgCtrl(GetDlgItem(IDC_START_OFFSET));
    DragAcceptFiles(TRUE);
    if (!m_romAtStart.IsEmpty())
        LoadRom(&m_romAtStart);
    return FALSE;
}

void CMainDialog::OnDestroy() {
    g_windowRunView.Detach();
}

BOOL CMainDialog::PreTranslateMessage(MSG* msg) {
    // Enter goes to the focused control as an ordinary key: it never presses
    // a button or ends the window.
    if (msg->message >= WM_KEYDOWN && msg->message <= 0x108 && msg->wParam == VK_RETURN)
        return CWnd::PreTranslateMessage(msg);
    return CDialog::PreTranslateMessage(msg);
}

void CMainDialog::OnOK() {}

// Exit, the close box and Escape end the window only once unsaved patches
// are saved or discarded; Cancel leaves the window, and a run, going.
void CMainDialog::OnExit() {
    if (!ConfirmDiscardChanges())
        return;
    g_stopRequested = 1;
    EndDialog(IDOK);
}

void CMainDialog::OnClose() {
    if (!ConfirmDiscardChanges())
        return;
    g_stopRequested = 1;
    m_closeConfirmed = true;
    CDialog::OnClose();
    m_closeConfirmed = false;
}

void CMainDialog::OnCancel() {
    if (!m_closeConfirmed && !ConfirmDiscardChanges())
        return;
    CDialog::OnCancel();
}

void CMainDialog::OnStart() {
    UpdateData(TRUE);
    if (!g_romImage.IsLoaded()) {
        ShowFailure("Can't start: no ROM is loaded");
        return;
    }
    // A run lists what was asked: an earlier failure no longer stands.
    if (g_isRunning == 0)
        ClearStaleFailure();
    NoteOffsetWrap();
    if (g_isRunning == 0) {
        // LaunchRun refuses while a run exists that is not going: one that
        // has yet to show "Stop", so the click was on "Start" and is
        // ignored, or one that has ended and still shows it, and then
        // there is nothing left to stop.
        LaunchWindowRun();
    } else {
        g_stopRequested = 1;
    }
}

void CMainDialog::NoteOffsetWrap() {
    // The last offset of the ROM's data, in the notation the run will use.
    const int64_t bytes = int64_t(g_romImage.GetSize()) - g_romImage.GetBase();
    uint32_t last = 0;
    int radix = 10;
    const int mode = m_offsetModeCombo.GetCurSel();
    const bool known = bytes > 0 && OffsetToNumber(uint32_t(bytes - 1),
                                                   unsigned(mode < 0 ? 0 : mode), &last, &radix);
    const uint32_t limit = radix == 10 ? 999999u : 0xFFFFFFu; // what six digits hold
    CString shown;
    m_messageEdit.GetWindowText(shown);
    const bool noteShown = !m_wrapNote.IsEmpty() && shown == m_wrapNote;
    if (!known || last <= limit) {
        if (noteShown)
            m_messageEdit.SetWindowText(m_messageBeforeWrapNote);
        m_wrapNote.Empty();
        return;
    }
    if (!noteShown)
        m_messageBeforeWrapNote = shown;
    m_wrapNote = CString("Offsets above ") + FormatNumber(limit, radix, 6) + " wrap";
    m_messageEdit.SetWindowText(m_wrapNote);
}

void CMainDialog::OnOffsetModeChange() {
    UpdateData(TRUE);
    g_offsetMode = uint8_t(m_offsetModeIndex);
    uint32_t value = ParseOffset(m_startText, unsigned(m_prevOffsetMode));
    m_startText = FormatOffset(value, 6);
    UpdateData(FALSE);
    m_prevOffsetMode = m_offsetModeIndex;
    if (m_traced)
        m_traced->NotationChanged();
}

void CMainDialog::OnRangeModeChange() {
    UpdateData(TRUE);
}
