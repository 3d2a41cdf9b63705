// Message maps: static tables that bind commands, control notifications and
// a few window messages to handler members, searched along the class chain.
#pragma once

#include "AfxTypes.h"

class CCmdTarget;
// A declaration is enough here: the aliases below name pointers to members and never look inside
// the class.
class CWnd;
using AFX_PMSG = void (CCmdTarget::*)();
using AFX_PMSG_KEY = void (CWnd::*)(UINT, UINT, UINT);

// The signature tells which of an entry's two pointers may be called. The end mark is 0, so an
// all-zero row closes a table.
enum AfxSig : UINT {
    AfxSig_end = 0,
    AfxSig_vv = 1,   // void ()
    AfxSig_vwww = 2, // void (UINT, UINT, UINT)
};

// A row matches only when message, code and id are all equal. Two rows with the same three values
// don't both run: the search returns the upper one.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage; // WM_COMMAND, WM_REFLECT_COMMAND, WM_CLOSE, WM_KEYDOWN
    UINT nCode;    // notification code (0 for menu commands and button clicks)
    UINT nID;      // control or command id (0 for window messages)
    UINT nSig;
    AFX_PMSG pfn;
    AFX_PMSG_KEY pfnKey; // for AfxSig_vwww
};

// The base link is a function, not a pointer to a map, so each map is built when first asked for
// and the order in which source files initialise doesn't matter. It is null in the root map, which
// ends the search.
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

class CCmdTarget {
public:
    CCmdTarget() = default;
    // Copying is barred for the derived classes too, unless they define it themselves.
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget() = default;

    // The entry for a message along the class chain, most derived first; nullptr when none.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT code, UINT id) const;
    // Runs the handler of a command or notification; TRUE when one ran.
    virtual BOOL OnCmdMsg(UINT id, UINT code);

protected:
    // The static form gives one class's own map, which a derived map stores as its base link. The
    // virtual form below gives the map of the object's real class, where a search starts.
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// The access is left at protected, so members declared after this macro need their own access
// label.
#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const AFX_MSGMAP* GetThisMessageMap();                                                  \
    const AFX_MSGMAP* GetMessageMap() const override;

// Opens a function and an array that END_MESSAGE_MAP closes, so nothing but entry macros may stand
// between the two. The entries use ThisClass, which stays unused in an empty map; the closing
// macro uses TheBaseClass.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                                            \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                              \
        using ThisClass [[maybe_unused]] = theClass;                                               \
        using TheBaseClass = baseClass;                                                            \
        static const AFX_MSGMAP_ENTRY messageEntries[] = {

// Without the zero row the search would run past the array. If the base class declares no map of
// its own, the name resolves to its nearest ancestor's, so such a class may be skipped in the
// chain.
#define END_MESSAGE_MAP()                                                                          \
    { 0, 0, 0, AfxSig_end, nullptr, nullptr }                                                      \
    }                                                                                              \
    ;                                                                                              \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &messageEntries[0]};   \
    return &messageMap;                                                                            \
    }

// The handler must take no arguments and return nothing, or the cast fails to compile. Calling it
// through the base type is valid because the entry was reached from the map of the object's own
// class. The comma is part of the macro, so its uses take none.
#define ON_COMMAND(id, memberFxn)                                                                  \
    {WM_COMMAND, 0, UINT(id), AfxSig_vv, static_cast<AFX_PMSG>(&ThisClass::memberFxn), nullptr},
// ON_CONTROL(LBN_DBLCLK, IDC_LISTING, F), for example, is found by OnCmdMsg(IDC_LISTING,
// LBN_DBLCLK).
#define ON_CONTROL(code, id, memberFxn)                                                            \
    {WM_COMMAND, UINT(code), UINT(id), AfxSig_vv, static_cast<AFX_PMSG>(&ThisClass::memberFxn),    \
     nullptr},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
// A control's notification handled by the control itself instead of its parent.
#define ON_CONTROL_REFLECT(code, memberFxn)                                                        \
    {WM_REFLECT_COMMAND,                                                                           \
     UINT(code),                                                                                   \
     0,                                                                                            \
     AfxSig_vv,                                                                                    \
     static_cast<AFX_PMSG>(&ThisClass::memberFxn),                                                 \
     nullptr},
// The inner cast picks the overload of OnClose without arguments and brings it to CWnd; the outer
// one goes on to CCmdTarget.
#define ON_WM_CLOSE()                                                                              \
    {WM_CLOSE,                                                                                     \
     0,                                                                                            \
     0,                                                                                            \
     AfxSig_vv,                                                                                    \
     static_cast<AFX_PMSG>(static_cast<void (CWnd::*)()>(&ThisClass::OnClose)),                    \
     nullptr},
// Here pfn is null and pfnKey holds the handler, so OnCmdMsg can't run it: a caller has to get the
// entry from FindMessageEntry and call pfnKey.
#define ON_WM_KEYDOWN()                                                                            \
    {WM_KEYDOWN, 0, 0, AfxSig_vwww, nullptr, static_cast<AFX_PMSG_KEY>(&ThisClass::OnKeyDown)},
