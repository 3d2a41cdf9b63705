/*
 * Moves values between a dialog's controls and its members, in the direction given by
 * m_bSaveAndValidate. PrepareCtrl records the control last looked up, and DDV_MaxChars acts on
 * that record, so it must directly follow the DDX_Text of its field. After a failure the remaining
 * steps return at once and leave their members unchanged.
 */
#include "DataExchange.h"

#include "CDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>

HWND CDataExchange::PrepareCtrl(int id) {
    m_hWndLastControl = m_pDlgWnd ? CWnd::FindControl(m_pDlgWnd->m_hWnd, id) : nullptr;
    m_bEditLastControl = FALSE;
    return m_hWndLastControl;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
    HWND w = PrepareCtrl(id);
    // Set after PrepareCtrl, which clears it.
    m_bEditLastControl = TRUE;
    return w;
}

void CDataExchange::Fail() {
    if (m_hWndLastControl) {
        m_hWndLastControl->setFocus(Qt::OtherFocusReason);
        if (auto* e = qobject_cast<QLineEdit*>(m_hWndLastControl); e && m_bEditLastControl)
            e->selectAll();
    }
    m_bFailed = TRUE;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // A control that was not found stays unbound and is looked up again at the next exchange.
    if (dx->m_bFailed || control.m_hWnd != nullptr)
        return; // bound on the first exchange only
    dx->PrepareCtrl(id);
    control.SubclassDlgItem(UINT(id), dx->m_pDlgWnd);
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    if (dx->m_bFailed)
        return;
    auto* b = qobject_cast<QAbstractButton*>(dx->PrepareCtrl(id));
    if (!b)
        return;
    if (dx->m_bSaveAndValidate) {
        value = b->isChecked() ? 1 : 0;
    } else {
        const QSignalBlocker block(b);
        b->setChecked(value != 0);
    }
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    if (dx->m_bFailed)
        return;
    HWND w = dx->PrepareEditCtrl(id);
    if (!w)
        return;
    CWnd wnd;
    // The handle is set directly because Attach would overwrite the widget's link to the object
    // already bound to it.
    wnd.m_hWnd = w; // a temporary object over the control
    if (dx->m_bSaveAndValidate)
        wnd.GetWindowText(value);
    else
        wnd.SetWindowText(value);
    wnd.m_hWnd = nullptr;
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    if (dx->m_bFailed)
        return;
    auto* c = qobject_cast<QComboBox*>(dx->PrepareCtrl(id));
    if (!c)
        return;
    if (dx->m_bSaveAndValidate) {
        index = c->currentIndex();
    } else {
        const QSignalBlocker block(c);
        // An index outside the list, such as 5 among three items, selects nothing.
        c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
    }
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int count) {
    if (dx->m_bFailed)
        return;
    if (dx->m_bSaveAndValidate) {
        if (value.GetLength() > count) {
            CString text("Please enter no more than ");
            text += std::to_string(count).c_str();
            text += " characters.";
            // The message box blocks and takes the focus, so Fail() comes after it to give the
            // focus back to the field.
            AfxMessageBox(text);
            dx->Fail();
        }
    } else if (auto* e = qobject_cast<QLineEdit*>(dx->m_hWndLastControl);
               e && dx->m_bEditLastControl) {
        // When loading, the field itself is limited, which also cuts text already in it.
        e->setMaxLength(count);
    }
}

int AfxMessageBox(const char* text) {
    QMessageBox::warning(QApplication::activeWindow(), QApplication::applicationName(),
                         QString::fromLatin1(text ? text : ""));
    return IDOK;
}
