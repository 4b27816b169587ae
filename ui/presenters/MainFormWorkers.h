// The background workers of a run: each is made and started by the main window's first show, at most
// once per run, and stopped and waited for, in a fixed order, before the shared objects go.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>

namespace juv {

// A worker as the main window drives it; the worker's own Stop, WaitFor and end.
class BackgroundWorker {
public:
    virtual ~BackgroundWorker() = default;
    virtual void Start() = 0;
    // Signals the worker's event: it ends its wait, or its wait for the user-interface thread.
    virtual void Stop() = 0;
    virtual void WaitFor() = 0;
};

// Any worker class with Start, Stop and WaitFor, made suspended.
template <class Thread>
class WorkerOf : public BackgroundWorker {
public:
    explicit WorkerOf(std::unique_ptr<Thread> thread) : thread_(std::move(thread)) {}
    void Start() override { thread_->Start(); }
    void Stop() override { thread_->Stop(); }
    void WaitFor() override { thread_->WaitFor(); }

private:
    std::unique_ptr<Thread> thread_;
};

// In the order the end of the run stops them.
enum class Worker { PasswordThread, CheckNewEmail, ThreadUpdate, SendLaterMails };

class MainFormWorkers {
public:
    // Makes the worker, suspended; the objects it uses must outlive StopAll.
    using Factory = std::function<std::unique_ptr<BackgroundWorker>()>;

    MainFormWorkers() = default;
    // StopAll.
    ~MainFormWorkers();
    MainFormWorkers(const MainFormWorkers&) = delete;
    MainFormWorkers& operator=(const MainFormWorkers&) = delete;

    // A worker without a factory is one this build does not run; Start passes it over.
    void SetFactory(Worker worker, Factory factory);
    // Makes and starts the worker, unless it was started before in this run (or the run is ending).
    void Start(Worker worker);
    bool IsStarted(Worker worker) const { return started_[Index(worker)]; }
    // For each worker started, in the enumeration's order: Stop, WaitFor, delete. No worker starts after.
    void StopAll() noexcept;

private:
    static constexpr size_t kWorkers = 4;
    static size_t Index(Worker worker) { return static_cast<size_t>(worker); }

    std::array<Factory, kWorkers> factories_;
    std::array<std::unique_ptr<BackgroundWorker>, kWorkers> workers_;
    std::array<bool, kWorkers> started_{};
    bool stopped_ = false;
};

}  // namespace juv
