/*
 * Builds the search dialog's services over the shared objects, with an account manager of its own
 * to which nothing is added, and fills the presenter as a finished search would leave it.
 * FillSearchFormFixture sets the check lists, four result rows and optionally a shown mail
 * straight into the presenter, then asks the form to draw that state.
 */
#include "SearchFormFixture.h"

#include <QTreeWidget>

#include "mail/MailList.h"
#include "services/Language.h"
#include "ui/SearchForm.h"

namespace {

using juv::SearchCheckRow;
using juv::SearchResultRow;
using juv::SearchSource;

constexpr const char* kAlice = "alice@example.test";
constexpr const char* kWork = "alice@work.example";

std::vector<SearchCheckRow> Mailboxes() {
    std::vector<SearchCheckRow> rows;
    // A std::string loop variable lets + join account and folder; two accounts give four rows,
    // INBOX then Sent for each.
    for (const std::string account : {kAlice, kWork}) {
        rows.push_back({account + "/INBOX", true});
        // The Sent folder's name is translated, while INBOX stays as it is.
        rows.push_back({account + "/" + juv::Say(juv::Text::sentFolder), true});
    }
    return rows;
}

SearchResultRow Row(bool attachment, const char* from, const char* to, const char* subject, const char* date,
                    SearchSource source) {
    SearchResultRow row;
    row.attachmentMark = attachment ? std::string(juv::kAttachmentMark) : std::string();
    row.from = from;
    row.to = to;
    row.subject = subject;
    row.date = date;
    row.source = source;
    // Every result row belongs to the first account, whoever sent it.
    row.account = kAlice;
    return row;
}

// Two rows from the server, two from the sent store, with paper clips on the first and last.
std::vector<SearchResultRow> Results() {
    return {Row(true, "Bob Durand <bob@example.test>", "alice@example.test; ", "Quarterly figures",
                "14/03/2024 09:15:02", SearchSource::Server),
            Row(false, "Carol Lefebvre <carol@example.test>", "alice@example.test; dave@example.test; ",
                "Figures for the board", "12/03/2024 16:48:19", SearchSource::Server),
            Row(false, kAlice, "bob@example.test; ", "Re: Quarterly figures", "14/03/2024 10:02:45",
                SearchSource::SentStore),
            Row(true, kAlice, "carol@example.test; erin@example.test; ", "Sales figures, February",
                "01/03/2024 08:30:00", SearchSource::SentStore)};
}

juv::SearchShownMail Shown() {
    juv::SearchShownMail mail;
    mail.from = juv::Say(juv::Text::fromLabel) + "bob@example.test";
    mail.object = juv::Say(juv::Text::objectLabel) + "Quarterly figures";
    mail.to = juv::Say(juv::Text::toLabel) + "alice@example.test; ";
    mail.cc = juv::Say(juv::Text::ccLabel) + "carol@example.test; ";
    mail.date = juv::Say(juv::Text::receivedOnLabel) + "14/03/2024 09:15:02";
    mail.body = {"Hello Alice,",
                 "",
                 "Please find the figures of the first quarter attached.",
                 "The totals are on the second sheet.",
                 "",
                 "Best regards,",
                 "Bob"};
    return mail;
}

}  // namespace

SearchFormFixture::SearchFormFixture(const juv::AccountServices& shared, juv::TCertManager& masterStore,
                                     juv::UserDialogs& dialogs)
    : shared_(shared),
      dialogs_(dialogs),
      noAccounts_(shared.parameters.GetParametersDir(), masterStore, shared.parameters),
      sentMails_(shared.parameters, shared.accountStore) {}

juv::SearchServices SearchFormFixture::Services() {
    juv::TParameters& parameters = shared_.parameters;
    return {parameters, noAccounts_, shared_.accountStore,
            sentMails_, dialogs_,    [&parameters] { return parameters.GetSalt(); }};
}

void FillSearchFormFixture(juv::TSearchBoxForm& form, bool mailShown) {
    juv::SearchFormPresenter& presenter = form.Presenter();
    presenter.mailboxes = Mailboxes();
    presenter.senders = {{"bob@example.test", true}, {"carol@example.test", true}, {kAlice, true}, {kWork, true}};
    presenter.recipients = {{kAlice, true},
                            {"dave@example.test", true},
                            {"bob@example.test", true},
                            {"carol@example.test", true},
                            {"erin@example.test", false}};
    presenter.results = Results();
    // The first page of results as the header describes it: more enabled, less disabled.
    presenter.moreEnabled = true;
    presenter.lessEnabled = false;
    if (mailShown) presenter.shown = Shown();
    // ShowState draws from the presenter, so every field must be set before it.
    form.ShowState();
    // Selected after ShowState has filled the list; row 0 is the mail Shown() describes.
    if (mailShown) form.ListViewSearch->setCurrentItem(form.ListViewSearch->topLevelItem(0));
}
