#include "UiThread.h"

#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

// Other threads wake the user-interface thread through an event counter
// (eventfd) that a socket notifier watches there, and hand their work over
// in our own queues under our own locks: nothing the toolkit allocates
// passes between threads, so every hand-over is one that the thread
// sanitizer sees.
namespace ui_thread_detail {

// An event counter read on the user-interface thread, calling `onWake`.
class WakeChannel {
public:
    explicit WakeChannel(std::function<void()> onWake) {
        m_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_fd < 0)
            return;
        m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier,
                         [this, wake = std::move(onWake)] {
                             uint64_t count;
                             [[maybe_unused]] ssize_t got = read(m_fd, &count, sizeof count);
                             wake();
                         });
    }
    ~WakeChannel() {
        delete m_notifier;
        if (m_fd >= 0)
            close(m_fd);
    }
    WakeChannel(const WakeChannel&) = delete;
    WakeChannel& operator=(const WakeChannel&) = delete;
    // From any thread.
    void Wake() const {
        const uint64_t one = 1;
        if (m_fd >= 0) {
            [[maybe_unused]] ssize_t written = write(m_fd, &one, sizeof one);
        }
    }

private:
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace ui_thread_detail

using ui_thread_detail::WakeChannel;

struct UiCaller::Channel : WakeChannel {
    using WakeChannel::WakeChannel;
};

UiCaller::~UiCaller() {
    Close();
}

void UiCaller::Open() {
    Close();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_owner = std::this_thread::get_id();
    m_channel = new Channel([this] { Serve(); });
    m_open = true;
}

void UiCaller::Close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_open && !m_channel)
            return;
        m_open = false;
        m_queue.clear();
        delete m_channel;
        m_channel = nullptr;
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
    m_channel->Wake();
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
    const WakeChannel* channel;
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
    WakeChannel channel([] { LookAgain(); });
    {
        std::lock_guard<std::mutex> lock(TheWaits().mutex);
        TheWaits().list.push_back({&done, &loop, &channel});
    }
    // A wake that came before the wait was listed is not lost: look once
    // more as soon as the loop runs.
    channel.Wake();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    std::lock_guard<std::mutex> lock(TheWaits().mutex);
    TheWaits().list.pop_back();
}

void UiWake() {
    std::lock_guard<std::mutex> lock(TheWaits().mutex);
    if (!TheWaits().list.empty())
        TheWaits().list.back().channel->Wake();
}
