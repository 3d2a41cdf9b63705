// The dialog framework on Qt 6 Widgets: everything app/ and ui/ include.
//
// The program is written against a dialog framework of the Windows kind;
// each of its names stands for these Qt classes:
//
// | framework name                  | Qt behind it                                          |
// |---------------------------------|-------------------------------------------------------|
// | CWinApp, AfxWinMain             | QApplication (its event loop, the command line)       |
// | CDialog, DoModal, EndDialog     | QDialog run by exec(), built from a DialogTemplate    |
// | CWnd (m_hWnd)                   | the QWidget it is bound to (a dynamic property)       |
// | CListBox                        | ListBoxWidget, a QAbstractScrollArea of our own       |
// | CEdit                           | QLineEdit, or QPlainTextEdit when multi-line          |
// | CComboBox                       | QComboBox, not editable                               |
// | CButton                         | QPushButton, or QCheckBox for a check box             |
// | CProgressCtrl                   | QProgressBar                                          |
// | group box, static text          | QGroupBox, QLabel                                     |
// | menu resource                   | QMenuBar with QMenu and QAction                       |
// | CFileDialog                     | CFileChooser, a QDialog of our own (POSIX listing)    |
// | CDC, CBrush, DrawText           | QPainter, QBrush, QPainter::drawText                  |
// | HICON, LoadIcon                 | QIcon                                                 |
// | data exchange (DDX_, DDV_)      | reads and writes of the widgets' properties           |
// | message map, ON_COMMAND ...     | tables searched by CCmdTarget; Qt signals feed them   |
// | PreTranslateMessage             | an application-wide event filter on key events        |
// | AfxMessageBox                   | QMessageBox                                           |
// | AfxBeginThread, CWinThread      | std::thread (platform/Thread.h, no Qt)                |
#pragma once

#include "AfxTypes.h"
#include "CDC.h"
#include "CDialog.h"
#include "CFileDialog.h"
#include "CWinApp.h"
#include "CWnd.h"
#include "Controls.h"
#include "DataExchange.h"
#include "MessageMap.h"
#include "Resources.h"
