// Workers' jobs run on the user-interface thread in the order posted; once the dispatcher is closed no
// job runs, and a worker stopped while its job waits ends without a deadlock.
#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "QtTestMain.h"
#include "services/PasswordThread.h"
#include "support/SessionFakes.h"
#include "ui/QtUiDispatcher.h"

using namespace juv;
using namespace std::chrono_literals;

namespace {

// Generous, for a loaded machine; nothing here waits this long when all is well.
constexpr int kPatienceMs = 30000;

class CountingPrompt : public PasswordPrompt {
public:
    void ShowPasswordPrompt() override { ++shown; }
    int shown = 0;
};

// Counts the posts on their way to the real dispatcher.
class CountingDispatcher : public UiDispatcher {
public:
    explicit CountingDispatcher(UiDispatcher& inner) : inner_(inner) {}
    void Post(std::function<void()> job) override {
        inner_.Post(std::move(job));
        ++posts;
    }
    std::atomic<int> posts{0};

private:
    UiDispatcher& inner_;
};

// Waits without serving the event loop, as a busy user-interface thread would.
bool WaitWithoutEvents(const std::function<bool()>& done) {
    for (auto waited = 0ms; waited < std::chrono::milliseconds(kPatienceMs); waited += 5ms) {
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

}  // namespace

class UiDispatcherSuite : public QObject {
    Q_OBJECT

private slots:
    void jobsRunOnTheUserInterfaceThreadInOrder() {
        QtUiDispatcher dispatcher;
        std::vector<int> order;
        std::vector<std::thread::id> threads;
        std::thread worker([&] {
            for (int i = 0; i < 3; ++i)
                dispatcher.Post([&, i] {
                    order.push_back(i);
                    threads.push_back(std::this_thread::get_id());
                });
        });
        worker.join();
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), size_t{3}, kPatienceMs);
        QCOMPARE(order, (std::vector<int>{0, 1, 2}));
        for (const std::thread::id id : threads) QVERIFY(id == std::this_thread::get_id());
    }

    // A window waiting on a server keeps the loop running: the jobs wait for the end of its hold.
    void jobsWaitWhileHeldThenRunInOrder() {
        QtUiDispatcher dispatcher;
        QtUiDispatcher closed;
        std::vector<int> order;
        {
            const QtUiDispatcher::Hold outer;
            std::optional<QtUiDispatcher::Hold> inner(std::in_place);
            std::thread([&] {
                for (int i = 0; i < 3; ++i) dispatcher.Post([&, i] { order.push_back(i); });
                closed.Post([&] { order.push_back(-1); });
            }).join();
            closed.Close();
            // The queued calls are delivered, as the waiting window's loop would: the jobs are held.
            QCoreApplication::sendPostedEvents();
            inner.reset();
            QCoreApplication::sendPostedEvents();
            QVERIFY(order.empty());
        }
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), size_t{3}, kPatienceMs);
        QCOMPARE(order, (std::vector<int>{0, 1, 2}));
    }

    void aClosedDispatcherRunsNoJob() {
        QtUiDispatcher dispatcher;
        int ran = 0;
        std::thread([&] { dispatcher.Post([&] { ++ran; }); }).join();
        dispatcher.Close();  // the job is queued, not yet run
        dispatcher.Post([&] { ++ran; });
        QCoreApplication::processEvents();
        QTest::qWait(20);
        QCOMPARE(ran, 0);
    }

    void aFailingJobDoesNotReachTheEventLoop() {
        QtUiDispatcher dispatcher;
        bool after = false;
        dispatcher.Post([] { throw std::runtime_error("a failed pass"); });
        dispatcher.Post([&] { after = true; });
        QTRY_VERIFY_WITH_TIMEOUT(after, kPatienceMs);
    }

    void theSessionPromptRunsOnTheUserInterfaceThread() {
        juvtest::SessionScope scope("secret");
        scope.parameters->CreateSession("secret", 1);
        CountingPrompt prompt;
        QtUiDispatcher dispatcher;
        PasswordThread worker(*scope.parameters, prompt, dispatcher, false, 5ms);
        scope.clock.Set(601);  // past the ten minutes
        QTRY_COMPARE_WITH_TIMEOUT(prompt.shown, 1, kPatienceMs);
        worker.Stop();
        worker.WaitFor();
    }

    void stoppingAWorkerWhoseJobWaitsNeverDeadlocks() {
        juvtest::SessionScope scope("secret");
        scope.parameters->CreateSession("secret", 1);
        CountingPrompt prompt;
        QtUiDispatcher qt;
        CountingDispatcher dispatcher(qt);
        PasswordThread worker(*scope.parameters, prompt, dispatcher, false, 5ms);
        scope.clock.Set(601);
        // The prompt's job is posted while the user-interface thread is busy: the worker waits for it.
        QVERIFY(WaitWithoutEvents([&] { return dispatcher.posts.load() == 1; }));
        worker.Stop();
        worker.WaitFor();  // returns although the job never ran
        qt.Close();        // as the main window does before it deletes what the jobs use
        QCoreApplication::processEvents();
        QCOMPARE(prompt.shown, 0);
    }
};

JUV_QTEST_MAIN(UiDispatcherSuite)
#include "qtest_UiDispatcher.moc"
