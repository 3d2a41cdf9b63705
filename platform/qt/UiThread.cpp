#include "UiThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <vector>

UiCaller::~UiCaller() {
    Close();
}

void UiCaller::Open() {
    Close();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_owner = std::this_thread::get_id();
    m_host = new QObject;
    m_open = true;
}

void UiCaller::Close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_open && !m_host)
            return;
        m_open = false;
        m_queue.clear();
        // Requests posted to it and not yet served go with it.
        delete m_host;
        m_host = nullptr;
    }
    m_done.notify_all();
}

bool UiCaller::IsOpen() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

bool UiCaller::OnOwnerThread() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::this_thread::get_id() == m_owner;
}

bool UiCaller::Call(const std::function<void()>& work) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_open)
        return false;
    if (std::this_thread::get_id() == m_owner) {
        lock.unlock();
        work();
        return true;
    }
    Request request{&work, false};
    m_queue.push_back(&request);
    QMetaObject::invokeMethod(
        m_host, [this] { Serve(); }, Qt::QueuedConnection);
    m_done.wait(lock, [&] { return request.done || !m_open; });
    return request.done;
}

void UiCaller::Serve() {
    for (;;) {
        Request* request;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_open || m_queue.empty())
                return;
            request = m_queue.front();
            m_queue.pop_front();
        }
        (*request->work)();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            request->done = true;
        }
        m_done.notify_all();
    }
}

UiTimer::~UiTimer() {
    Stop();
}

void UiTimer::Start(int milliseconds, std::function<void()> tick) {
    Stop();
    m_timer = new QTimer;
    m_timer->setInterval(milliseconds);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(tick));
    m_timer->start();
}

void UiTimer::Stop() {
    delete m_timer;
    m_timer = nullptr;
}

namespace {

// The waits in progress on the user-interface thread, innermost last. The
// list is changed only there, and read under the lock by UiWake from other
// threads too, so a wake reaches only loops that still run.
struct Wait {
    const std::function<bool()>* done;
    QEventLoop* loop;
};
struct Waits {
    std::mutex mutex;
    std::vector<Wait> list;
};
Waits& TheWaits() {
    static Waits waits;
    return waits;
}

// On the user-interface thread: ends the waits whose condition holds.
void LookAgain() {
    std::vector<Wait> waits;
    {
        std::lock_guard<std::mutex> lock(TheWaits().mutex);
        waits = TheWaits().list;
    }
    for (const Wait& wait : waits)
        if ((*wait.done)())
            wait.loop->quit();
}

} // namespace

void UiServeUntil(const std::function<bool()>& done) {
    if (done())
        return;
    QEventLoop loop;
    {
        std::lock_guard<std::mutex> lock(TheWaits().mutex);
        TheWaits().list.push_back({&done, &loop});
    }
    // A wake that came before the wait was listed is not lost: look once
    // more as soon as the loop runs.
    QMetaObject::invokeMethod(
        &loop, [] { LookAgain(); }, Qt::QueuedConnection);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    std::lock_guard<std::mutex> lock(TheWaits().mutex);
    TheWaits().list.pop_back();
}

void UiWake() {
    std::lock_guard<std::mutex> lock(TheWaits().mutex);
    if (!TheWaits().list.empty())
        QMetaObject::invokeMethod(
            TheWaits().list.back().loop, [] { LookAgain(); }, Qt::QueuedConnection);
}
