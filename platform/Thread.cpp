/*
 * Runs a plain function with its parameter on a detached std::thread. A heap object carries both
 * across, and ownership passes from the caller to the worker, which frees it once the function
 * returns.
 */
#include "Thread.h"

#include <memory>
#include <new>
#include <system_error>
#include <thread>

CWinThread* AfxBeginThread(unsigned (*proc)(void*), void* param, int, unsigned, unsigned) {
    if (!proc)
        return nullptr;
    auto owned = std::unique_ptr<CWinThread>(new (std::nothrow) CWinThread);
    if (!owned)
        return nullptr;
    owned->m_pfnThreadProc = proc;
    owned->m_pThreadParams = param;
    CWinThread* thread = owned.get();
    try {
        std::thread worker([thread] {
            std::unique_ptr<CWinThread> self(thread);
            self->m_pfnThreadProc(self->m_pThreadParams);
        });
        // The running thread owns the object now and may already have deleted it.
        owned.release();
        worker.detach();
    } catch (const std::system_error&) {
        // No thread started, so release was not reached and `owned` still frees the object.
        return nullptr;
    }
    return thread;
}
