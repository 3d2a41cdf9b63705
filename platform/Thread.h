// Worker threads in the dialog framework's form, on std::thread.
#pragma once

// A started worker thread. The thread deletes this object itself when its
// function has returned (the framework's auto-delete), so a caller may only
// test the pointer that AfxBeginThread gives, not keep it.
class CWinThread {
public:
    unsigned (*m_pfnThreadProc)(void*) = nullptr;
    void* m_pThreadParams = nullptr;
};

// Starts `proc(param)` on a new, detached thread. The priority, stack size
// and creation flags are accepted for the framework's signature and not
// used: every thread starts at once with the platform's defaults. Gives
// nullptr when no thread could be created.
CWinThread* AfxBeginThread(unsigned (*proc)(void*), void* param, int priority = 0,
                           unsigned stackSize = 0, unsigned flags = 0);
