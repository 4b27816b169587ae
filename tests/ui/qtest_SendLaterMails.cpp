// The queued-mail worker as the program runs it, over the Qt dispatcher, against a server that answers
// the end of a mail's data only after the read time-out, as one that scans the mail first: the worker
// waits for that answer, the server gets the mail once and it is filed once, and the window's event
// loop keeps running all along.
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "QtTestMain.h"
#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/EmailStores.h"
#include "mail/MailFixture.h"
#include "mail/SendLater.h"
#include "platform/MailTestServer.h"
#include "support/TestSupport.h"
#include "ui/QtUiDispatcher.h"

using namespace juv;
using namespace std::chrono_literals;

namespace {

// Generous, for a loaded machine; nothing here waits this long when all is well.
constexpr int kPatienceMs = 120000;
constexpr auto kReadTimeOut = 3s;
constexpr auto kAnswerDelay = 6s;

// alice's account on a local SMTP server that answers the end of each mail's data kAnswerDelay after
// its last line, and a mail of hers to bob in the queue.
class SlowAnswer : public mailtest::MailTest {
public:
    using MailTest::SetUpTestSuite;
    using MailTest::TearDownTestSuite;

    SlowAnswer()
        : master_(Open("JUVCert")),
          accounts_(parameters_->GetParametersDir(), *master_, *parameters_),
          book_(*parameters_),
          stores_(*parameters_, *store_),
          context_{*parameters_,
                   accounts_,
                   *store_,
                   book_,
                   stores_.inbox,
                   stores_.sent,
                   stores_.drafts,
                   MailTimeouts{60s, kReadTimeOut},
                   {}} {
        for (const char* address : {"alice@example.test", "bob@example.test"}) Person(address);
        accounts_.AddAccount(std::make_unique<Account>("alice@example.test", "pw", 0, "127.0.0.1", 9, "localhost",
                                                       server_.port(), DateTime::Now(), 0));
        stores_.later.Insert(ProgramMail({"alice@example.test", {"bob@example.test"}, "scanned"}));
    }
    void TestBody() override {}

    static juvtest::MailTestServer::Options Options(std::atomic<int>& dataEnds) {
        const auto& certs = juvtest::TestCertificates::Get();
        juvtest::MailTestServer::Options options;
        options.certFile = certs.localhostCert;
        options.keyFile = certs.localhostKey;
        options.greeting = "220 scanning.example ESMTP\r\n";
        options.script = [&dataEnds,
                          smtp = juvtest::SmtpScript("250-STARTTLS\r\n250-AUTH PLAIN\r\n")](const std::string& line) {
            if (line == ".") {
                ++dataEnds;
                std::this_thread::sleep_for(kAnswerDelay);
            }
            return smtp(line);
        };
        return options;
    }

    std::atomic<int> dataEnds_{0};
    juvtest::MailTestServer server_{Options(dataEnds_)};
    std::unique_ptr<TCertManager> master_;
    AccountManagement accounts_;
    TAddressBook book_;
    mailtest::LocalStores stores_;
    MailContext context_;
};

}  // namespace

class SendLaterMailsSuite : public QObject {
    Q_OBJECT

private slots:
    void aSlowAnswerIsAwaitedOnceWhileTheEventLoopRuns() {
        struct Suite {
            Suite() { SlowAnswer::SetUpTestSuite(); }
            ~Suite() { SlowAnswer::TearDownTestSuite(); }
        } suite;
        SlowAnswer world;
        // Once the certificates are made: the authority's own CA is another.
        juvtest::ScopedEnvironment trust({{"JUV_CA_FILE", juvtest::TestCertificates::Get().caFile}});
        QtUiDispatcher dispatcher;
        QElapsedTimer clock;
        qint64 lastTick = 0, longestGap = 0;
        QTimer ticks;
        connect(&ticks, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, clock.elapsed() - lastTick);
            lastTick = clock.elapsed();
        });
        clock.start();
        ticks.start(50);
        bool emptied = false;
        {
            // A failed pass would be tried again at once.
            SendLaterMails worker(world.context_, world.stores_.later, dispatcher, false, {1ms, 1h, 1ms},
                                  [] { return true; });
            emptied = QTest::qWaitFor([&] { return world.stores_.later.Count() == 0; }, kPatienceMs);
            worker.Stop();
            worker.WaitFor();
        }
        ticks.stop();
        QCOMPARE(world.dataEnds_.load(), 1);
        // A pass run on this thread would stop the loop for the read time-out at least.
        QVERIFY2(longestGap < std::chrono::milliseconds(kReadTimeOut).count(),
                 qPrintable(QStringLiteral("the loop stopped for %1 ms").arg(longestGap)));
        QVERIFY(emptied);
        QCOMPARE(world.stores_.sent.Count("alice@example.test"), 1);
    }
};

JUV_QTEST_MAIN(SendLaterMailsSuite)
#include "qtest_SendLaterMails.moc"
