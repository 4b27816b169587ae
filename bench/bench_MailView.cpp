// Opening a received mail offline beside the decryptions it cannot do without: a click on its row in
// the INBOX list until its body is shown ("Ours/Open": the inbox store's row read, the body's container
// decrypted, the reading pane filled) beside that body container decrypted alone ("Alone/Open"); and a
// click on its 10 MB attachment until the save-or-open dialog would show ("Ours/Attachment": the
// container copied into the private folder and decrypted there) beside the same container decrypted
// alone where it lies ("Alone/Attachment"). The mail is a real one, encrypted for three people and kept
// in the inbox store through Insert; a password session opened with the master identity's key gives
// the decryptions their password, as in the program. Each side is its fastest of ten repetitions; the
// ratio's excess over 1 is the view's own share.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchCertificates.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWorld.h"
#include "mail/Email.h"
#include "mail/MailFiles.h"
#include "pki/Encrypt.h"
#include "platform/MimeMessage.h"
#include "testing/ProgramMail.h"
#include "testing/RecordingMailView.h"
#include "testing/UnattendedDialogs.h"
#include "ui/presenters/MailViewPresenter.h"

namespace {

namespace fs = std::filesystem;
const size_t kAttachmentBytes = juvbench::Size(10u << 20, 64u << 10);
const std::string kMaster = "master@example.org";
const std::string kSender = "sender@example.org";
const std::string kReader = "reader@example.org";
const std::vector<std::string> kPeople = {kSender, kReader, "other@example.org"};

// The data root with an open session, the people's certificates, the inbox store holding the mail, the
// reader's account and the view listing its INBOX offline.
class World {
public:
    World() : root_("mailview"), world_(root_, kMaster) {
        world_.OpenSession();
        juvbench::AddPeople(world_.Mails(), kPeople, world_.Salt());
        world_.AddAccount(kReader, "secret", "127.0.0.1", 1, 1);
        StoreTheMail();
        presenter_ = std::make_unique<juv::MailViewPresenter>(view_, world_.Context(), dialogs_, [] { return false; });
        presenter_->TreeViewAccountsClick(juv::TreeNode{kReader, juv::MailFolder::Inbox});
        if (presenter_->Rows().rows.size() != 1) throw std::runtime_error("the mail is not listed");
    }

    juv::MailViewPresenter& View() { return *presenter_; }
    juvtest::RecordingMailView& Window() { return view_; }
    juv::TCertManager& Mails() { return world_.Mails(); }
    juv::TParameters& Settings() { return world_.Settings(); }
    const std::string& Salt() const { return world_.Salt(); }
    const std::string& Body() const { return body_; }
    const std::string& Attachment() const { return attachment_; }
    const juv::DateTime& Date() const { return date_; }

private:
    void StoreTheMail() {
        const std::string plain = root_.File("figures.bin");
        juvbench::WriteMixedFile(plain, kAttachmentBytes);
        juv::TEmail mail(Settings(), Settings());
        const std::string folder = Settings().GetParametersDir();
        const juv::MimeMessage message = juvtest::EncryptProgramMail(
            mail,
            {.from = kSender,
             .to = {kReader, kPeople[2]},
             .subject = "Quarterly figures",
             .text = {"The figures are attached.", "", "Regards"},
             .attached = {plain}},
            Mails(), folder, folder);
        world_.Inbox().Insert(message);
        juvbench::Check(world_.Inbox().GetError(), "insert");
        const std::string stored = juvbench::ReceivedFolder(world_.Inbox(), mail, message);
        body_ = stored + message.parts.front().fileName;
        attachment_ = stored + message.parts.back().fileName;
        date_ = mail.GetDate();
    }

    juvbench::DataRoot root_;
    juvbench::MailWorld world_;
    juvtest::RecordingMailView view_;
    juvtest::UnattendedDialogs dialogs_{juv::Answer::Cancel};
    std::unique_ptr<juv::MailViewPresenter> presenter_;
    std::string body_, attachment_;
    juv::DateTime date_;
};

World& TheWorld() {
    static World world;
    return world;
}

void OursOpen() {
    TheWorld().Window().body.clear();
    TheWorld().View().ListViewEmailClick(0);
    if (TheWorld().Window().body.size() != 3) throw std::runtime_error("the body is not shown");
}

void OursAttachment() {
    TheWorld().View().ListViewAttachmentsClick(0);
    const std::string plain = juv::SaveOrOpenPresenter::PlainPath(TheWorld().Window().opened.back());
    TheWorld().Window().opened.clear();
    if (fs::file_size(plain) != kAttachmentBytes) throw std::runtime_error("the attachment is not decrypted");
    juv::RemoveEntry(plain);
}

void DecryptAlone(const std::string& container) {
    juv::TEncrypt decrypt(TheWorld().Mails(), TheWorld().Settings(), TheWorld().Settings());
    juv::ContainerLabels labels;
    juv::ContainerComment comment{};
    uint32_t commentLength = 0;
    if (decrypt.DecryptFile(container, false, kReader, labels, TheWorld().Date(), comment, commentLength,
                            TheWorld().Salt()) != 0)
        throw std::runtime_error("container: " + decrypt.GetErrorText());
    juv::RemoveEntry(container.substr(0, container.size() - 4));
}

void AloneOpen() { DecryptAlone(TheWorld().Body()); }
void AloneAttachment() { DecryptAlone(TheWorld().Attachment()); }

template <class Operation>
void Timed(benchmark::State& state, Operation operation) {
    for (auto _ : state) operation();
}

void BM_OursOpen(benchmark::State& state) { Timed(state, OursOpen); }
void BM_AloneOpen(benchmark::State& state) { Timed(state, AloneOpen); }
void BM_OursAttachment(benchmark::State& state) { Timed(state, OursAttachment); }
void BM_AloneAttachment(benchmark::State& state) { Timed(state, AloneAttachment); }

void Repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(juvbench::Repeats(10));
}

BENCHMARK(BM_OursOpen)->Name("Ours/Open")->Apply(Repeated);
BENCHMARK(BM_AloneOpen)->Name("Alone/Open")->Apply(Repeated);
BENCHMARK(BM_OursAttachment)->Name("Ours/Attachment")->Apply(Repeated);
BENCHMARK(BM_AloneAttachment)->Name("Alone/Attachment")->Apply(Repeated);

}  // namespace

int main(int argc, char** argv) {
    OursOpen();
    AloneOpen();
    OursAttachment();
    AloneAttachment();
    return juvbench::RunWithRatios(argc, argv,
                                   {"A received mail with a 10 MB attachment opened offline (its body shown, then "
                                    "its attachment decrypted) beside its containers decrypted alone",
                                    "Alone", juvbench::Measure::Time, juvbench::Statistic::Best});
}
