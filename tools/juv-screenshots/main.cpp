// Renders every window with fixture data, offscreen, in English and in French, into
// <folder>/<Class>[-<mode>]-<en|fr>.png (default folder: docs/screenshots). A window joins with one line
// in kShots. With --demo DEMO_FOLDER PEERS_ENV FOLDER it draws instead the main window of each demo user
// over the running demo's data.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "AccountFormsFixture.h"
#include "CertificateFixture.h"
#include "ComposeFixture.h"
#include "DemoMainWindows.h"
#include "MainFormFixture.h"
#include "PasswordFormsFixture.h"
#include "SearchFormFixture.h"
#include "services/Language.h"
#include "services/Parameters.h"
#include "services/Style.h"
#include "ui/AddAccount.h"
#include "ui/AddressList.h"
#include "ui/CategoryButtons.h"
#include "ui/ChangeLanguage.h"
#include "ui/ChangePassword.h"
#include "ui/ChangeSafetyMail.h"
#include "ui/ChangeStyle.h"
#include "ui/Contacts.h"
#include "ui/DeleteAccount.h"
#include "ui/EnterPasswordForm.h"
#include "ui/ExportCertificateBox.h"
#include "ui/FormDialogHost.h"
#include "ui/ImportCertificateBox.h"
#include "ui/Install.h"
#include "ui/JUV_Main.h"
#include "ui/Licence.h"
#include "ui/ModifyAccount.h"
#include "ui/QtDesktopShell.h"
#include "ui/QtStyleManager.h"
#include "ui/QtUserDialogs.h"
#include "ui/RecoverPassword.h"
#include "ui/RevokeCertificateBox.h"
#include "ui/SaveOrOpen.h"
#include "ui/SearchForm.h"
#include "ui/SendCertificate.h"
#include "ui/about.h"
#include "ui/presenters/SharedObjects.h"

namespace {

// What the windows are built over: a settings object on a scratch data folder, the looks and the
// desktop.
struct Fixture {
    // References to objects main() builds on its stack; the struct only lets each shot's builder
    // reach them.
    juv::TParameters& parameters;
    juv::QtStyleManager& styles;
    juv::QtUserDialogs& userDialogs;
    juv::QtDesktopShell& shell;
    juv::FormDialogHost& dialogs;
    AccountFormsFixture& accounts;
    CertificateFixture& certificates;
    PasswordFormsFixture& passwords;
    SearchFormFixture& search;
    ComposeFixture& compose;
};

using Build = std::function<std::unique_ptr<QWidget>(Fixture&)>;

// name becomes the file stem; build makes the widget, which the caller shows, grabs and closes.
struct Shot {
    const char* name;
    Build build;
};

// The style is set after Render's reset to the default look, so it holds for this shot.
std::unique_ptr<QWidget> MainForm(Fixture& f, const char* style, bool menuOpen,
                                  MainFormFolder folder = MainFormFolder::Inbox) {
    auto window = std::make_unique<juv::TMainForm>(f.parameters, f.dialogs, f.userDialogs, f.shell);
    juv::AppStyle().SetStyle(style);
    FillMainFormFixture(*window, folder);
    window->resize(1180, 720);
    // Opens the side menu and expands category 1 so its items show.
    if (menuOpen) {
        window->SetSideMenuOpen(true);
        window->catMenuItems->SetCollapsed(1, false);
    }
    return window;
}

// The main window while an update downloads in the background, its progress bar at the percent reached.
std::unique_ptr<QWidget> UpdateDownload(Fixture& f) {
    std::unique_ptr<QWidget> window = MainForm(f, "Windows", false);
    // The cast holds because MainForm returns a TMainForm; 40 is the percent the bar shows.
    static_cast<juv::TMainForm*>(window.get())->SetProgress(40);
    return window;
}

std::unique_ptr<QWidget> FirstRunLicence() {
    auto licence = std::make_unique<juv::TLicenceForm>();
    // The accept and refuse buttons are shown by hand, which the plain licence shot leaves out.
    licence->Accept->show();
    licence->Refuse->show();
    return licence;
}

std::unique_ptr<QWidget> SaveOrOpen(Fixture& f) {
    auto form = std::make_unique<juv::TSaveOrOpenForm>(f.userDialogs, f.shell, f.parameters);
    form->fileName = "figures-Q1.xlsx";
    return form;
}

// The update check's boxes: the question, and the notice of a system-wide install.
std::unique_ptr<QWidget> UpdateBox(bool question) {
    const juv::TLanguage& language = juv::CurrentLanguage();
    // Texts come from the current language, so each pass gets its own wording.
    if (question) return juv::MakeQuestionBox(language.Get(juv::Text::updateAvailable), false, nullptr);
    return juv::MakeMessageBox(language.Get(juv::Text::updateBySystem), nullptr);
}

enum class AddAccountPage { First, Servers, Waiting };

// The add-account dialog as the user fills it in; with the servers, its second page open as after a
// failed test; waiting, as while the servers are tested.
std::unique_ptr<QWidget> AddAccount(Fixture& f, AddAccountPage page) {
    auto form = std::make_unique<juv::TAddAccountForm>(f.accounts.Services(), f.userDialogs, f.accounts.Import());
    form->SetFields(
        {"Rizo", "Devi", "devi.rizo@example.test", "secret", "imap.example.test", "993", "smtp.example.test", "587"});
    // The first page needs nothing after the show, so no timer is armed.
    if (page == AddAccountPage::First) return form;
    juv::TAddAccountForm* shown = form.get();
    // After the show, which opens the first page.
    QTimer::singleShot(0, shown, [shown, page] {
        shown->ShowSecondPage(true);
        shown->EnableFirstPageOK(false);
        // Only the waiting variant shows the busy panel over the second page.
        if (page == AddAccountPage::Waiting) shown->PanelWaiting->ShowWaiting();
    });
    return form;
}

// The list dialogs with their first account selected.
template <class Form>
std::unique_ptr<QWidget> Selected(std::unique_ptr<Form> form, QTableWidget* list) {
    // A zero timer fires after the show has filled the table, so row 0 exists to select; with the
    // list as context, the call is dropped if the list is destroyed first.
    QTimer::singleShot(0, list, [list] { list->selectRow(0); });
    return form;
}

std::unique_ptr<QWidget> ModifyAccount(Fixture& f) {
    auto add = std::make_unique<juv::TAddAccountForm>(f.accounts.Services(), f.userDialogs, f.accounts.Import());
    // The modify dialog drives the add dialog's presenter, so add must live as long as form.
    auto form = std::make_unique<juv::TModifyAccountForm>(f.parameters, f.accounts.Accounts(), add->Presenter(),
                                                          f.dialogs, f.userDialogs);
    // The add-account window goes with the picture.
    add.release()->setParent(form.get(), Qt::Dialog);
    // The table pointer is read before form is moved into Selected, which leaves form empty.
    QTableWidget* list = form->ListViewModifyAccount;
    return Selected(std::move(form), list);
}

std::unique_ptr<QWidget> DeleteAccount(Fixture& f) {
    auto form = std::make_unique<juv::TDeleteAccountForm>(f.accounts.Services(), f.userDialogs);
    QTableWidget* list = form->ListViewDeleteAccount;
    return Selected(std::move(form), list);
}

std::unique_ptr<QWidget> AddressList(Fixture& f, int32_t mode) {
    auto form = std::make_unique<juv::TAddressListForm>(f.certificates.Services().accountStore,
                                                        f.certificates.Services().addressBook, f.userDialogs, f.dialogs,
                                                        f.certificates.ImportBox(), f.parameters);
    // Set before the show, pickMode decides whether the list browses or picks recipients.
    form->Presenter().pickMode = mode;
    return form;
}

// A shot drawn in another look than "Windows".
Build InLook(const char* style, Build build) {
    // build is moved into the lambda so each Shot owns its builder; the style set here comes after
    // Render's default.
    return [style, build = std::move(build)](Fixture& f) {
        juv::AppStyle().SetStyle(style);
        return build(f);
    };
}

// The picker's unticked boxes and its search field, as each look draws them.
Build PickerInLook(const char* style) {
    // Every look's picker picture is built the same way; only the style differs.
    return InLook(style, [](Fixture& f) { return AddressList(f, juv::kPickRecipientsMode); });
}

std::unique_ptr<QWidget> ImportBox(Fixture& f, bool ownCertificate) {
    const juv::CertificateServices services = f.certificates.Services();
    auto box = std::make_unique<juv::TImportCertBox>(services.accountStore, services.addressBook, f.parameters,
                                                     f.userDialogs);
    // Set before the show, it switches the box to importing one's own certificate.
    box->Presenter().ownCertificateMode = ownCertificate;
    box->ImportFileEdit->setText(QStringLiteral("/home/alice/Documents/certificates.txt"));
    return box;
}

std::unique_ptr<QWidget> ExportBox(Fixture& f) {
    // Static so anything the box keeps of it stays valid after return; empty, so no certificate is
    // ticked.
    static const std::vector<std::string> checked;
    auto box = std::make_unique<juv::TExportCertBox>(f.certificates.Services().accountStore, checked, f.userDialogs,
                                                     f.parameters);
    box->FilePathExportEdit->setText(QStringLiteral("/home/alice/Documents"));
    box->FileNameExportEdit->setText(QStringLiteral("colleagues.txt"));
    return box;
}

std::unique_ptr<QWidget> SendCertificate(Fixture& f) {
    // The pictures open no picker.
    static struct : juv::ContactPicker {
        std::vector<std::string> PickContacts(const std::vector<std::string>&) override { return {}; }
    } picker;
    auto form = std::make_unique<juv::TSendCertificateForm>(f.certificates.Services(), f.userDialogs, picker);
    form->EditListMail->setText(QStringLiteral("bob@example.test;carol@example.test;"));
    return form;
}

std::unique_ptr<QWidget> Contacts() {
    auto form = std::make_unique<juv::TContactsForm>();
    form->contactList = {"bob@example.test", "carol@example.test", "dave@example.test", "erin@example.test"};
    return form;
}

// The password dialogs as the user fills them in; the settings file's password is "demo".
std::unique_ptr<QWidget> Install(Fixture& f) {
    auto form = std::make_unique<juv::TInstallForm>(f.passwords.Services(), f.userDialogs);
    form->EditPassword->setText(QStringLiteral("demo"));
    form->EditRepeatPassword->setText(QStringLiteral("demo"));
    form->EditEmail->setText(QStringLiteral("alice@example.test"));
    return form;
}

std::unique_ptr<QWidget> EnterPassword(Fixture& f) {
    auto form = std::make_unique<juv::TEnterPassword>(f.passwords.Services(), f.userDialogs, f.dialogs,
                                                      f.passwords.Cover());
    // One letter short of the settings file's password.
    form->EditPassword->setText(QStringLiteral("dem"));
    return form;
}

std::unique_ptr<QWidget> RecoverPassword(Fixture& f) {
    auto form = std::make_unique<juv::TRecoverPasswordForm>(f.passwords.Services(), f.userDialogs);
    form->EditKey->setText(QStringLiteral("9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08"));
    form->EditPassword->setText(QStringLiteral("new password"));
    return form;
}

std::unique_ptr<QWidget> ChangePassword(Fixture& f) {
    auto form = std::make_unique<juv::TChangePasswordForm>(f.passwords.Services(), f.userDialogs);
    form->EditPassword->setText(QStringLiteral("demo"));
    form->EditNewPassword->setText(QStringLiteral("new password"));
    form->EditRepeatPassword->setText(QStringLiteral("new password"));
    return form;
}

// After a search for "figures", with or without a mail shown.
std::unique_ptr<QWidget> Search(Fixture& f, bool mailShown) {
    // The second argument supplies the search text, the word the fixture's results contain.
    auto form = std::make_unique<juv::TSearchBoxForm>(f.search.Services(), [] { return "figures"; });
    // Any window state the form sets is cleared so the fixed size below applies.
    form->setWindowState(Qt::WindowNoState);
    form->resize(1180, 720);
    juv::TSearchBoxForm* shown = form.get();
    // Filled on the first loop pass after the show, as FillSearchFormFixture needs.
    QTimer::singleShot(0, shown, [shown, mailShown] { FillSearchFormFixture(*shown, mailShown); });
    return form;
}

// The compose dialog: a new mail being written, a reply as the toolbar fills it, and a mail with its
// attached files and labels.
std::unique_ptr<QWidget> NewMessage(Fixture& f, int32_t mode, bool attachments) {
    const juv::TLanguage& language = juv::CurrentLanguage();
    juv::ComposeRequest request;
    request.mode = mode;
    // A new mail starts with empty labels; the reply replaces them.
    request.labels = juv::ComposeLabels{};
    juv::ComposeFields fields;
    fields.to = "bob@example.test; ";
    fields.subject = "Quarterly figures";
    fields.body = {"Hello Bob,", "", "Here are the figures of the first quarter.", "", "Alice"};
    if (mode == juv::kComposeReply) {
        request.labels = juv::ComposeLabels{3, 2, 4};
        fields.to = "bob@example.test;";
        // The prefix comes from the current language, so the subject differs between passes.
        fields.subject = language.Get(juv::Text::replyPrefix) + "Quarterly figures";
        fields.body = {"Thank you, the totals match ours.",
                       "",
                       "> Hello Alice,",
                       ">",
                       "> Please find the figures of the first quarter attached.",
                       "> Bob"};
    }
    // labels holds a value on both paths above; the attachments case then changes only the fields'
    // labels, leaving the request's.
    fields.labels = *request.labels;
    if (attachments) {
        fields.cc = "carol@example.test; dave@example.test; ";
        fields.attachments = {"figures-Q1.xlsx", "board-minutes.pdf", "photo 2024-03-14.jpg"};
        fields.labels = {2, 2, 3};
    }
    return f.compose.Form(request, fields);
}

// Shots run in this order in each language; Render resets the look to the default before each one,
// so no shot's style carries over.
const Shot kShots[] = {
    {"TMainForm", [](Fixture& f) { return MainForm(f, "Windows", false); }},
    {"TMainForm-menu", [](Fixture& f) { return MainForm(f, "Windows", true); }},
    {"TMainForm-sent", [](Fixture& f) { return MainForm(f, "Windows", false, MainFormFolder::Sent); }},
    {"TMainForm-Amakrits", [](Fixture& f) { return MainForm(f, "Amakrits", true); }},
    {"TMainForm-Windows10", [](Fixture& f) { return MainForm(f, "Windows10", false); }},
    {"TMainForm-RubyGraphite", [](Fixture& f) { return MainForm(f, "Ruby Graphite", false); }},
    {"TMainForm-Luna", [](Fixture& f) { return MainForm(f, "Luna", false); }},
    {"TMainForm-Sky", [](Fixture& f) { return MainForm(f, "Sky", false); }},
    {"TMainForm-CyanNight", [](Fixture& f) { return MainForm(f, "Cyan Night", true); }},
    {"TMainForm-SapphireKamri", [](Fixture& f) { return MainForm(f, "Sapphire Kamri", false); }},
    {"TAddressListForm-look-Windows", PickerInLook("Windows")},
    {"TAddressListForm-look-Amakrits", PickerInLook("Amakrits")},
    {"TAddressListForm-look-Luna", PickerInLook("Luna")},
    {"TAddressListForm-look-Sky", PickerInLook("Sky")},
    {"TAddressListForm-look-CyanNight", PickerInLook("Cyan Night")},
    {"TAddressListForm-look-Windows10", PickerInLook("Windows10")},
    {"TAddressListForm-look-SapphireKamri", PickerInLook("Sapphire Kamri")},
    {"TAddressListForm-look-RubyGraphite", PickerInLook("Ruby Graphite")},
    {"TAboutBox", [](Fixture&) { return std::make_unique<juv::TAboutBox>(); }},
    {"TChangeLanguageForm",
     [](Fixture& f) { return std::make_unique<juv::TChangeLanguageForm>(f.parameters, f.userDialogs); }},
    {"TChangeStyleForm",
     [](Fixture& f) { return std::make_unique<juv::TChangeStyleForm>(f.parameters, f.styles, f.userDialogs); }},
    {"TLicenceForm", [](Fixture&) { return std::make_unique<juv::TLicenceForm>(); }},
    {"TLicenceForm-firstrun", [](Fixture&) { return FirstRunLicence(); }},
    {"TSaveOrOpenForm", [](Fixture& f) { return SaveOrOpen(f); }},
    {"ThreadUpdate-question", [](Fixture&) { return UpdateBox(true); }},
    {"ThreadUpdate-system", [](Fixture&) { return UpdateBox(false); }},
    {"ThreadUpdate-download", [](Fixture& f) { return UpdateDownload(f); }},
    {"TAddAccountForm", [](Fixture& f) { return AddAccount(f, AddAccountPage::First); }},
    {"TAddAccountForm-servers", [](Fixture& f) { return AddAccount(f, AddAccountPage::Servers); }},
    {"TAddAccountForm-waiting", [](Fixture& f) { return AddAccount(f, AddAccountPage::Waiting); }},
    {"TModifyAccountForm", [](Fixture& f) { return ModifyAccount(f); }},
    {"TDeleteAccountForm", [](Fixture& f) { return DeleteAccount(f); }},
    {"TAddressListForm", [](Fixture& f) { return AddressList(f, juv::kBrowseMode); }},
    {"TAddressListForm-pick", [](Fixture& f) { return AddressList(f, juv::kPickRecipientsMode); }},
    {"TImportCertBox", [](Fixture& f) { return ImportBox(f, false); }},
    {"TImportCertBox-own", [](Fixture& f) { return ImportBox(f, true); }},
    {"TExportCertBox", [](Fixture& f) { return ExportBox(f); }},
    {"TRevokeCertBox",
     [](Fixture& f) { return std::make_unique<juv::TRevokeCertBox>(f.certificates.Services(), f.userDialogs); }},
    {"TSendCertificateForm", [](Fixture& f) { return SendCertificate(f); }},
    {"TContactsForm", [](Fixture&) { return Contacts(); }},
    {"TInstallForm", [](Fixture& f) { return Install(f); }},
    {"TEnterPassword", [](Fixture& f) { return EnterPassword(f); }},
    {"TRecoverPasswordForm", [](Fixture& f) { return RecoverPassword(f); }},
    {"TChangePasswordForm", [](Fixture& f) { return ChangePassword(f); }},
    {"TChangeSafetyMailForm",
     [](Fixture& f) { return std::make_unique<juv::TChangeSafetyMailForm>(f.parameters, f.userDialogs); }},
    {"TSearchBoxForm", [](Fixture& f) { return Search(f, false); }},
    {"TSearchBoxForm-mail", [](Fixture& f) { return Search(f, true); }},
    {"TNewMessageForm", [](Fixture& f) { return NewMessage(f, juv::kComposeNew, false); }},
    {"TNewMessageForm-reply", [](Fixture& f) { return NewMessage(f, juv::kComposeReply, false); }},
    {"TNewMessageForm-attachments", [](Fixture& f) { return NewMessage(f, juv::kComposeNew, true); }},
};

// Indexed by the language number in main's loop, which runs from kLanguageEnglish to
// kLanguageFrench, so those must be 0 and 1.
constexpr const char* kLanguageSuffixes[] = {"en", "fr"};

bool Render(Fixture& fixture, const Shot& shot, const QString& path) {
    // Each shot starts from the default look, whatever the previous shot set.
    juv::AppStyle().SetStyle("Windows");
    // Built fresh per shot and per language, so each window reads the language in force.
    const std::unique_ptr<QWidget> window = shot.build(fixture);
    window->show();
    // Texts set while showing ask for new layouts, which ask their parents in turn, one round each.
    for (int round = 0; round < 10; ++round) QApplication::processEvents();
    // grab() renders the widget into a pixmap even offscreen; save answers false when the file
    // cannot be written.
    const bool saved = window->grab().save(path);
    // Closed before the unique_ptr deletes it on return.
    window->close();
    return saved;
}

// The settings object needs a data folder; a scratch one keeps the user's own out of the pictures.
void UseScratchFolders(const QTemporaryDir& scratch) {
    // Paths are kept as UTF-8 byte arrays because setenv takes C strings and copies them.
    const QByteArray data = scratch.filePath(QStringLiteral("data")).toUtf8();
    const QByteArray runtime = scratch.filePath(QStringLiteral("runtime")).toUtf8();
    QDir().mkpath(QString::fromUtf8(data) + QStringLiteral("/JUV/Parameters"));  // not a first run
    QDir().mkpath(QString::fromUtf8(runtime));
    // Owner-only access, as the XDG base directory specification asks of the runtime folder.
    QFile::setPermissions(QString::fromUtf8(runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Overwrite flag 1: the scratch folders replace any the caller had set.
    setenv("XDG_DATA_HOME", data.constData(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    setenv("JUV_MAKER_URL", "https://127.0.0.1:9/", 1);  // no maker's server: the stores keep what they hold
}

}  // namespace

int main(int argc, char* argv[]) {
    // Offscreen by default, but a platform the caller chose is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Exactly four arguments after the program name select demo mode; any other count draws the
    // fixture pictures, with argv[1] as the folder.
    if (argc == 5 && std::string(argv[1]) == "--demo") {
        QApplication application(argc, argv);
        QDir().mkpath(QString::fromLocal8Bit(argv[4]));
        return RenderDemoMainWindows(argv[2], argv[3], QString::fromLocal8Bit(argv[4]));
    }
    // Removed with its contents when main returns, after every object declared below it is
    // destroyed.
    const QTemporaryDir scratch;
    if (!scratch.isValid()) return 1;
    // Before any store is built, so their folders land under the scratch data root.
    UseScratchFolders(scratch);
    // The fixtures open the scratch data root's stores, as its run.
    const std::unique_ptr<juv::RunLock> run = juv::TakeRunLock();
    // The application exists before any widget or style manager below.
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(folder);

    juv::QtStyleManager styles;
    // Installed before any window and removed at the end, before styles goes out of scope.
    juv::AppStyle().SetManager(&styles);
    juv::TParameters parameters;
    // A global pointer for code that reaches the settings without a reference; cleared at the end
    // while parameters still exists.
    juv::AppParameters = &parameters;
    // Lets the settings apply a style through the style manager.
    parameters.SetStyleApplier([](const std::string& name) { juv::AppStyle().SetStyle(name); });
    juv::QtUserDialogs userDialogs;
    juv::QtDesktopShell shell;
    juv::FormDialogHost dialogs;
    // Every other fixture builds on this one's shared objects, so it comes first.
    AccountFormsFixture accounts(parameters);
    // The settings file exists, with "demo" as password and English, before the other fixtures are
    // built on it.
    parameters.CreateSettingsFile("demo", juv::kLanguageEnglish, "alice@example.test", "alice.recovery@example.test");
    CertificateFixture certificates(accounts.Services());
    PasswordFormsFixture passwords(parameters, accounts);
    SearchFormFixture search(accounts.Services(), accounts.MasterStore(), userDialogs);
    // Holds the certificate fixture's import box, so certificates must outlive compose, which
    // declaration order gives.
    ComposeFixture compose(accounts.Services(), dialogs, certificates.ImportBox());
    Fixture fixture{parameters, styles,       userDialogs, shell,  dialogs,
                    accounts,   certificates, passwords,   search, compose};

    int failures = 0;
    // Languages run as consecutive numbers from English to French; each pass redraws every shot.
    for (int language = juv::kLanguageEnglish; language <= juv::kLanguageFrench; ++language) {
        // Rewriting the settings file is how the language changes between passes.
        parameters.CreateSettingsFile("demo", language, "alice@example.test", "alice.recovery@example.test");
        parameters.GetLanguage();
        for (const Shot& shot : kShots) {
            const QString path = QStringLiteral("%1/%2-%3.png")
                                     .arg(folder, QString::fromLatin1(shot.name),
                                          QString::fromLatin1(kLanguageSuffixes[language]));
            // A failed shot is reported and counted, and the run goes on to the next.
            if (!Render(fixture, shot, path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                ++failures;
            }
        }
    }
    // Cleared while parameters still exists, so the global does not outlive it.
    juv::AppParameters = nullptr;
    juv::AppStyle().SetManager(nullptr);
    // 1 if any picture, in any language, failed to save.
    return failures == 0 ? 0 : 1;
}
