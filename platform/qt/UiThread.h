// Work carried from other threads to the user-interface thread, a repeating
// timer on it, and waits on it that keep serving the event loop, for the
// window's code, which uses no toolkit itself.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QTimer;

// A blocking call into the user-interface thread. Opened there; from any
// thread, Call carries out work on it and waits until it is done (on that
// thread itself, at once). Close releases every caller still waiting, whose
// work is then not run, and Call gives false without waiting until the next
// Open.
class UiCaller {
public:
    UiCaller() = default;
    ~UiCaller();
    UiCaller(const UiCaller&) = delete;
    UiCaller& operator=(const UiCaller&) = delete;

    void Open();  // on the user-interface thread
    void Close(); // on the user-interface thread
    bool IsOpen() const;
    // True when called on the thread that opened it.
    bool OnOwnerThread() const;
    // False, with `work` not run, when closed.
    bool Call(const std::function<void()>& work);

private:
    struct Request {
        const std::function<void()>* work;
        bool done;
    };
    void Serve();
    struct Channel;

    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<Request*> m_queue;
    bool m_open = false;
    std::thread::id m_owner;
    Channel* m_channel = nullptr; // wakes the owner thread while open
};

// A repeating timer on the user-interface thread.
class UiTimer {
public:
    UiTimer() = default;
    ~UiTimer();
    UiTimer(const UiTimer&) = delete;
    UiTimer& operator=(const UiTimer&) = delete;

    void Start(int milliseconds, std::function<void()> tick);
    void Stop();

private:
    QTimer* m_timer = nullptr;
};

// On the user-interface thread: serves its events (no user input) until
// `done` holds. `done` is looked at first, and again at every UiWake.
void UiServeUntil(const std::function<bool()>& done);
// From any thread: every UiServeUntil in progress looks at its condition
// again; when none is in progress, nothing happens.
void UiWake();
