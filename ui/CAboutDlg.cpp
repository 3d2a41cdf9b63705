/*
 * Hands the dialog template's id to CDialog, which does everything else.
 */
#include "CAboutDlg.h"

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD, parent) {}

CAboutDlg::~CAboutDlg() = default;
