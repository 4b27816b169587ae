// Sending from the compose dialog beside the work it cannot do without: Send clicked on a mail with a
// 10 MB attachment of mixed content to three recipients ("Ours/Send": the mail built and encrypted for
// the recipients and the sender, its MIME written, sent through Postfix over verified STARTTLS,
// filed in the sent store and its containers deleted) beside the same body and attachment containers
// made alone (the body from memory) and curl's raw SMTP upload of the same MIME bytes to the same server
// ("Alone/Send"). The Postfix and Dovecot of tests/peers receive both; the certificates are Ed25519 ones made at start
// in a throw-away data root. Each side is its fastest of ten repetitions; the ratio's excess over 1 is the dialog's own
// share. The counter added_MB is the most memory one sending added at its peak. The closing lines count SQLite's
// flushes of one sending: of the run's first, whose stores' logs start, and the fewest and most of the others.
// libcurl is set up once for the process, as the program sets it up: curl's upload too frees through the
// program's wiping memory functions.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchPeers.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWorld.h"
#include "bench/PeakMemory.h"
#include "mail/Email.h"
#include "mail/MailFiles.h"
#include "pki/Encrypt.h"
#include "platform/CurlLibrary.h"
#include "platform/MimeMessage.h"
#include "testing/NoAddressRows.h"
#include "testing/ProgramMail.h"
#include "testing/RecordingComposeView.h"
#include "testing/SqliteFlushes.h"
#include "testing/UnattendedDialogs.h"
#include "ui/presenters/AddressListPresenter.h"
#include "ui/presenters/ImportCertificateBoxPresenter.h"
#include "ui/presenters/NewMessagePresenter.h"

namespace {

const size_t kAttachmentBytes = juvbench::Size(10u << 20, 64u << 10);
// Mailboxes of the peers that nothing reads.
const std::vector<std::string> kRecipients = {"IVAN", "JUDY", "MALLORY"};

// The data root with alice's account on the peers, the recipients' contacts and the attached file, and
// the compose dialog over it: its open picker gives the attached file, and any message is a failure.
class NoHost : public juv::DialogHost {
public:
    int ShowModal(juv::Dialog) override { return 0; }
    void ShowModeless(juv::Dialog) override {}
    void ApplyLanguage() override {}
};

class World {
public:
    World()
        : root_("compose"),
          world_(root_, Sender()),
          importBox_(world_.Mails(), world_.Book(), world_.Settings()),
          addressList_(rows_, world_.Mails(), world_.Book(), dialogs_, host_, importBox_, world_.Settings()),
          presenter_(view_,
                     juv::ComposeServices{world_.Context(), world_.Later(), host_, addressList_, [] { return true; }},
                     dialogs_) {
        juvbench::AddPeople(world_.Mails(), People(), world_.Salt());
        for (const std::string& address : People()) world_.Book().AddContact(juv::TContact(address, address, true));
        world_.AddAccount(Sender(), peers_.Get("PEERS_ALICE_PASSWORD"), Host(), peers_.Port("PEERS_IMAP_PORT"),
                          peers_.Port("PEERS_SUBMISSION_PORT"));
        world_.Accounts().SetCurrentAccount(Sender());
        world_.Context().timeouts = {std::chrono::seconds(20)};
        view_.presenter = &presenter_;
        dialogs_.openFile = root_.File("figures.bin");
        juvbench::WriteMixedFile(*dialogs_.openFile, kAttachmentBytes);
    }

    std::string Host() const { return peers_.Get("PEERS_HOST"); }
    std::string Sender() const { return peers_.Get("PEERS_ALICE"); }
    std::vector<std::string> Recipients() const {
        std::vector<std::string> addresses;
        for (const std::string& user : kRecipients) addresses.push_back(peers_.Get("PEERS_" + user));
        return addresses;
    }
    std::vector<std::string> People() const {
        std::vector<std::string> people = Recipients();
        people.push_back(Sender());
        return people;
    }
    const juvbench::Peers& PeerServers() const { return peers_; }
    juv::TParameters& Settings() { return world_.Settings(); }
    juv::TCertManager& Mails() { return world_.Mails(); }
    juv::NewMessagePresenter& Dialog() { return presenter_; }
    juvtest::RecordingComposeView& Window() { return view_; }
    juv::TSentEmailMan& Sent() { return world_.Sent(); }
    const std::string& Attachment() const { return *dialogs_.openFile; }

private:
    juvbench::Peers peers_;
    juvbench::DataRoot root_;
    juvbench::MailWorld world_;
    juvtest::NoAddressRows rows_;
    NoHost host_;
    juvtest::UnattendedDialogs dialogs_{juv::Answer::No};
    juv::ImportCertBoxPresenter importBox_;
    juv::AddressListPresenter addressList_;
    juvtest::RecordingComposeView view_;
    juv::NewMessagePresenter presenter_;
};

World& TheWorld() {
    static World world;
    return world;
}

const std::string kBody = "Quarterly figures\nHere are the figures.\n\nRegards\n";

// The flushes of each sending, in order.
std::vector<int64_t>& Flushes() {
    static std::vector<int64_t> flushes;
    return flushes;
}

void OursSend() {
    World& world = TheWorld();
    const int64_t flushed = juvtest::SqliteFlushes::Start().Count();
    juv::NewMessagePresenter& dialog = world.Dialog();
    dialog.composeMode = juv::kComposeNew;
    dialog.FormShow();
    dialog.fields.to = world.Settings().JoinAddresses(world.Recipients());
    dialog.fields.subject = "Quarterly figures";
    dialog.fields.body = {"Here are the figures.", "", "Regards"};
    dialog.btBrowseClick();
    world.Window().closed = false;
    dialog.btMsgClick();
    if (!world.Window().closed) throw std::runtime_error("the window stayed open");
    Flushes().push_back(juvtest::SqliteFlushes::Start().Count() - flushed);
}

void PrintFlushes(const juvbench::RatioReporter&) {
    const std::vector<int64_t>& flushes = Flushes();
    std::printf("\nSQLite flushes of one sending: the run's first %lld", static_cast<long long>(flushes.front()));
    if (flushes.size() > 1) {
        const auto [fewest, most] = std::minmax_element(flushes.begin() + 1, flushes.end());
        std::printf(", the %zu others %lld to %lld", flushes.size() - 1, static_cast<long long>(*fewest),
                    static_cast<long long>(*most));
    }
    std::printf("\n");
}

// The MIME bytes of the same mail, made once as the dialog makes them.
const std::string& MimeBytes() {
    static const std::string bytes = [] {
        World& world = TheWorld();
        juv::TEmail mail(world.Settings(), world.Settings());
        const std::string folder = world.Settings().GetParametersDir();
        return juvtest::EncryptProgramMail(mail,
                                           {.from = world.Sender(),
                                            .to = world.Recipients(),
                                            .subject = "Quarterly figures",
                                            .text = {"Here are the figures.", "", "Regards"},
                                            .attached = {world.Attachment()}},
                                           world.Mails(), folder, folder)
            .ToBytes();
    }();
    return bytes;
}

std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The container made as path's, then deleted.
void Made(const juv::TEncrypt& encrypt, int32_t code, const std::string& path) {
    if (code != 0) throw std::runtime_error("container: " + encrypt.GetErrorText());
    juv::RemoveEntry(path + ".jvf");
}

struct Reader {
    const std::string* bytes;
    size_t offset = 0;
    static size_t Give(char* buffer, size_t size, size_t count, void* data) {
        auto* reader = static_cast<Reader*>(data);
        const size_t n = std::min(size * count, reader->bytes->size() - reader->offset);
        std::memcpy(buffer, reader->bytes->data() + reader->offset, n);
        reader->offset += n;
        return n;
    }
};

// curl's own SMTP upload over STARTTLS with the same log-in and envelope.
void CurlUpload(const std::string& bytes) {
    World& world = TheWorld();
    const juvbench::Peers& peers = world.PeerServers();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) throw std::runtime_error("curl");
    const std::string url = "smtp://" + world.Host() + ":" + peers.Get("PEERS_SUBMISSION_PORT");
    curl_slist* recipients = nullptr;
    for (const std::string& address : world.Recipients()) recipients = curl_slist_append(recipients, address.c_str());
    Reader reader{&bytes};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_CAINFO, peers.Get("PEERS_CA").c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, world.Sender().c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, peers.Get("PEERS_ALICE_PASSWORD").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, world.Sender().c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Reader::Give);
    curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) throw std::runtime_error(std::string("curl: ") + curl_easy_strerror(code));
}

// The body encrypted from memory, as the dialog encrypts it, and the attached file from where it is.
void AloneSend() {
    World& world = TheWorld();
    juv::TEncrypt encrypt(world.Mails(), world.Settings(), world.Settings());
    const std::string body = world.Settings().GetParametersDir() + "body.txt", file = world.Attachment();
    Made(encrypt, encrypt.EncryptBytesAs(world.Recipients(), Bytes(kBody), body, world.Sender(), {}, Bytes("body.txt")),
         body);
    Made(encrypt, encrypt.EncryptFile(world.Recipients(), file, false, world.Sender(), {}, Bytes("figures.bin")), file);
    CurlUpload(MimeBytes());
}

template <class Operation>
void Timed(benchmark::State& state, Operation operation) {
    double added = 0;
    for (auto _ : state) {
        const juvbench::PeakMeter meter;
        operation();
        added = std::max(added, meter.Added());
    }
    state.counters["added_MB"] = added / 1e6;
}

void BM_OursSend(benchmark::State& state) { Timed(state, OursSend); }
void BM_AloneSend(benchmark::State& state) { Timed(state, AloneSend); }

void Repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(juvbench::Repeats(10));
}

BENCHMARK(BM_OursSend)->Name("Ours/Send")->Apply(Repeated);
BENCHMARK(BM_AloneSend)->Name("Alone/Send")->Apply(Repeated);

}  // namespace

int main(int argc, char** argv) {
    // libcurl set up as the program sets it up, its wiping memory functions included, before anything
    // else uses it: a set-up of its own first would make libcurl keep the C heap's.
    if (!juv::CurlReady()) throw std::runtime_error("libcurl could not be set up");
    juvtest::SqliteFlushes::Start();  // before the world's stores open
    OursSend();
    if (TheWorld().Sent().Count(TheWorld().Sender()) != 1) throw std::runtime_error("the sent mail is not filed");
    AloneSend();
    return juvbench::RunWithRatios(
        argc, argv,
        {"Send from the compose dialog (a mail with a 10 MB attachment to 3 recipients, through Postfix) beside "
         "its containers made alone and curl's SMTP upload of the same MIME bytes",
         "Alone", juvbench::Measure::Time, juvbench::Statistic::Best},
        PrintFlushes);
}
