// Sending from the compose dialog beside the work it cannot do without: Send clicked on a mail with a
// 10 MB attachment of mixed content to three recipients ("Ours/Send": the mail built and encrypted for
// the recipients and the sender, its MIME written, sent through Postfix over verified STARTTLS,
// filed in the sent store and its containers deleted) beside the same body and attachment containers
// made alone and curl's raw SMTP upload of the same MIME bytes to the same server ("Alone/Send"). The
// Postfix and Dovecot of tests/peers receive both; the certificates are Ed25519 ones made at start in a
// throw-away data root. Each side is its fastest of ten repetitions; the ratio's excess over 1 is the
// dialog's own share.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchCertificates.h"
#include "bench/BenchPeers.h"
#include "bench/BenchSupport.h"
#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/Email.h"
#include "mail/EmailStores.h"
#include "mail/MailFiles.h"
#include "pki/Encrypt.h"
#include "platform/MimeMessage.h"
#include "services/Parameters.h"
#include "ui/presenters/AddressListPresenter.h"
#include "ui/presenters/ImportCertificateBoxPresenter.h"
#include "ui/presenters/NewMessagePresenter.h"

namespace {

namespace fs = std::filesystem;
const size_t kAttachmentBytes = juvbench::Size(10u << 20, 64u << 10);
const std::string kPassword = "bench password";
// Mailboxes of the peers that nothing reads.
const std::vector<std::string> kRecipients = {"IVAN", "JUDY", "MALLORY"};

// A window that shows nothing; closing it after a send asks nothing.
class Unseen : public juv::NewMessageView {
public:
    void ShowFields(const juv::ComposeFields&) override {}
    void SetProgress(int) override {}
    void CloseWindow() override { closed = presenter->FormClose(); }

    juv::NewMessagePresenter* presenter = nullptr;
    bool closed = false;
};

class NoRows : public juv::AddressListView {
public:
    void ClearRows() override {}
    void AddRow(const juv::AddressRow&, bool) override {}
    void SetRowChecked(size_t, bool) override {}
};

class NoHost : public juv::DialogHost {
public:
    int ShowModal(juv::Dialog) override { return 0; }
    void ShowModeless(juv::Dialog) override {}
};

// The open picker gives the attached file; any message is a failure.
class Answers : public juv::UserDialogs {
public:
    void ShowMessage(const std::string& text) override { throw std::runtime_error(text); }
    juv::Answer Ask(const std::string&, bool) override { return juv::Answer::No; }
    std::optional<std::string> PickSaveFile(const std::string&) override { return std::nullopt; }
    std::optional<std::string> PickOpenFile() override { return file; }
    std::optional<std::string> PickFolder() override { return std::nullopt; }

    std::string file;
};

// The data root with the settings, the stores, alice's account on the peers, the recipients' contacts
// and the attached file; removed at the end.
class World {
public:
    World() {
        char made[] = "/tmp/juv-bench-compose.XXXXXX";
        if (mkdtemp(made) == nullptr) throw std::runtime_error("no temporary folder");
        folder_ = made;
        setenv("XDG_DATA_HOME", folder_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (folder_ + "/runtime").c_str(), 1);
        settings_ = std::make_unique<juv::TParameters>();
        settings_->EnsureSalt();
        settings_->CreateSettingsFile(kPassword, 0, Sender(), Sender());
        master_ = juvbench::OpenCertificateStore(folder_ + "/JUV", "JUVCert", *settings_, *settings_);
        mails_ = juvbench::OpenCertificateStore(folder_ + "/JUV", "MailsCert", *settings_, *settings_);
        juvbench::TrustAuthorityOfOurOwn(*mails_, folder_);
        book_ = std::make_unique<juv::TAddressBook>(*settings_);
        for (const std::string& address : People()) {
            juvbench::Check(
                mails_->CreateOwnCertificate("Bench", "Person", address, 0, 2, 0, 0, kPassword, settings_->GetSalt()),
                "certificate of " + address);
            book_->AddContact(juv::TContact(address, address, true));
        }
        accounts_ = std::make_unique<juv::AccountManagement>(settings_->GetParametersDir(), *master_, *settings_);
        juvbench::Check(accounts_->AddAccount(std::make_unique<juv::Account>(
                            Sender(), peers_.Get("PEERS_ALICE_PASSWORD"), 0, Host(), peers_.Port("PEERS_IMAP_PORT"),
                            Host(), peers_.Port("PEERS_SUBMISSION_PORT"), juv::DateTime::Now(), 0)),
                        "account");
        accounts_->SetCurrentAccount(Sender());
        inbox_ = std::make_unique<juv::TInboxEmailMan>(*settings_, *mails_);
        sent_ = std::make_unique<juv::TSentEmailMan>(*settings_, *mails_);
        drafts_ = std::make_unique<juv::TDraftsEmailMan>(*settings_, *mails_);
        later_ = std::make_unique<juv::TLaterEmailMan>(*settings_);
        context_ = std::make_unique<juv::MailContext>(juv::MailContext{
            *settings_, *accounts_, *mails_, *book_, *inbox_, *sent_, *drafts_, {std::chrono::seconds(20)}, {}});
        importBox_ = std::make_unique<juv::ImportCertBoxPresenter>(*mails_, *book_, *settings_);
        addressList_ = std::make_unique<juv::AddressListPresenter>(rows_, *mails_, *book_, answers_, host_, *importBox_,
                                                                   *settings_);
        presenter_ = std::make_unique<juv::NewMessagePresenter>(
            view_, juv::ComposeServices{*context_, *later_, host_, *addressList_, [] { return true; }}, answers_);
        view_.presenter = presenter_.get();
        WriteAttachment();
    }
    ~World() {
        presenter_.reset();
        addressList_.reset();
        importBox_.reset();
        context_.reset();
        later_.reset();
        drafts_.reset();
        sent_.reset();
        inbox_.reset();
        accounts_.reset();
        book_.reset();
        mails_.reset();
        master_.reset();
        settings_.reset();
        fs::remove_all(folder_);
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
    juv::TParameters& Settings() { return *settings_; }
    juv::TCertManager& Mails() { return *mails_; }
    juv::NewMessagePresenter& Dialog() { return *presenter_; }
    Unseen& Window() { return view_; }
    juv::TSentEmailMan& Sent() { return *sent_; }
    const std::string& Attachment() const { return answers_.file; }

private:
    void WriteAttachment() {
        answers_.file = folder_ + "/figures.bin";
        const std::vector<uint8_t> content = juvbench::MixedContent(kAttachmentBytes);
        if (juv::WriteNewFile(answers_.file,
                              std::string_view(reinterpret_cast<const char*>(content.data()), content.size())))
            throw std::runtime_error("cannot write the attached file");
    }

    juvbench::Peers peers_;
    std::string folder_;
    std::unique_ptr<juv::TParameters> settings_;
    std::unique_ptr<juv::TCertManager> master_, mails_;
    std::unique_ptr<juv::TAddressBook> book_;
    std::unique_ptr<juv::AccountManagement> accounts_;
    std::unique_ptr<juv::TInboxEmailMan> inbox_;
    std::unique_ptr<juv::TSentEmailMan> sent_;
    std::unique_ptr<juv::TDraftsEmailMan> drafts_;
    std::unique_ptr<juv::TLaterEmailMan> later_;
    std::unique_ptr<juv::MailContext> context_;
    NoRows rows_;
    NoHost host_;
    Answers answers_;
    std::unique_ptr<juv::ImportCertBoxPresenter> importBox_;
    std::unique_ptr<juv::AddressListPresenter> addressList_;
    Unseen view_;
    std::unique_ptr<juv::NewMessagePresenter> presenter_;
};

World& TheWorld() {
    static World world;
    return world;
}

const std::string kBody = "Quarterly figures\nHere are the figures.\n\nRegards\n";

void OursSend() {
    World& world = TheWorld();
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
}

// The MIME bytes of the same mail, made once as the dialog makes them.
const std::string& MimeBytes() {
    static const std::string bytes = [] {
        World& world = TheWorld();
        juv::TEmail mail(world.Settings(), world.Settings());
        mail.SetFrom(world.Sender());
        mail.SetTo(world.Recipients());
        mail.SetDate(juv::DateTime::Now());
        mail.SetSubject(juv::SubjectTag(1, mail.GetDate()));
        mail.SetBody({mail.GetSubject() + "Quarterly figures", "Here are the figures.", "", "Regards"});
        mail.AddAttachment(world.Attachment());
        juvbench::Check(mail.Encrypt(world.Mails(), world.Settings().GetParametersDir()), "mail");
        juv::MimeMessage message;
        mail.ToIdMessage(message);
        for (const std::string& container : mail.GetAttachments()) juv::RemoveEntry(container);
        return message.ToBytes();
    }();
    return bytes;
}

void EncryptAlone(const std::string& plain, const std::string& comment) {
    World& world = TheWorld();
    juv::TEncrypt encrypt(world.Mails(), world.Settings(), world.Settings());
    if (encrypt.EncryptFile(world.Recipients(), plain, false, world.Sender(), {},
                            {reinterpret_cast<const uint8_t*>(comment.data()), comment.size()}) != 0)
        throw std::runtime_error("container: " + encrypt.GetErrorText());
    juv::RemoveEntry(plain + ".jvf");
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

void AloneSend() {
    const std::string body = TheWorld().Settings().GetParametersDir() + "body.txt";
    juv::RemoveEntry(body);
    if (juv::WriteNewFile(body, kBody)) throw std::runtime_error("cannot write the body");
    EncryptAlone(body, "body.txt");
    juv::RemoveEntry(body);
    EncryptAlone(TheWorld().Attachment(), "figures.bin");
    CurlUpload(MimeBytes());
}

template <class Operation>
void Timed(benchmark::State& state, Operation operation) {
    for (auto _ : state) operation();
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
    curl_global_init(CURL_GLOBAL_DEFAULT);
    OursSend();
    if (TheWorld().Sent().Count(TheWorld().Sender()) != 1) throw std::runtime_error("the sent mail is not filed");
    AloneSend();
    const int result = juvbench::RunWithRatios(
        argc, argv,
        {"Send from the compose dialog (a mail with a 10 MB attachment to 3 recipients, through Postfix) beside "
         "its containers made alone and curl's SMTP upload of the same MIME bytes",
         "Alone", juvbench::Measure::Time, juvbench::Statistic::Best});
    curl_global_cleanup();
    return result;
}
