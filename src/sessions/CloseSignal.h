// The end of one session's final close, for the session of the same name created meanwhile: it may
// not reach an exclusive instrument before its predecessor has let go of it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace sm {

class CloseSignal {
public:
    // The thread that runs the close; a close function on it that opens the successor must not wait
    // for itself.
    CloseSignal() : closingThread(std::this_thread::get_id()) {}

    void Finish() {
        {
            std::lock_guard guard(lock);
            finished = true;
        }
        changed.notify_all();
    }

    void Wait() {
        if (std::this_thread::get_id() == closingThread) return;
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return finished; });
    }

private:
    std::thread::id closingThread;
    std::mutex lock;
    std::condition_variable changed;
    bool finished = false;
};

}  // namespace sm
