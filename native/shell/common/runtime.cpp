#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "shell.h"

namespace shell {

namespace {

// A fixed pool of workers; background threads hand it their network work and block on the answer.
class Pool : public Runtime {
public:
    explicit Pool(unsigned workers) {
        for (unsigned i = 0; i < workers; ++i) std::thread([this] { work(); }).detach();
    }
    void spawn(std::function<void()> task) override {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
        }
        ready_.notify_one();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty(); });
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace

Runtime& runtime() {
    // Never destroyed: its workers outlive static destruction.
    static Pool* pool = new Pool(std::max(2u, std::thread::hardware_concurrency()));
    return *pool;
}

}  // namespace shell
