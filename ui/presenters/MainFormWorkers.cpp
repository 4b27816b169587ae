/*
 * Holds one factory, one worker and one started flag per Worker, indexed by its enumeration value;
 * Start builds each worker at most once, and StopAll ends them in that order.
 */
#include "ui/presenters/MainFormWorkers.h"

#include <utility>

namespace juv {

MainFormWorkers::~MainFormWorkers() { StopAll(); }

void MainFormWorkers::SetFactory(Worker worker, Factory factory) { factories_[Index(worker)] = std::move(factory); }

void MainFormWorkers::Start(Worker worker) {
    const size_t index = Index(worker);
    // The flag is set before the factory runs, so a factory that throws is never called again.
    if (stopped_ || started_[index] || !factories_[index]) return;
    started_[index] = true;
    workers_[index] = factories_[index]();
    workers_[index]->Start();
}

void MainFormWorkers::StopAll() noexcept {
    stopped_ = true;
    for (std::unique_ptr<BackgroundWorker>& worker : workers_) {
        if (worker == nullptr) continue;
        worker->Stop();
        worker->WaitFor();
        worker.reset();
    }
}

}  // namespace juv
