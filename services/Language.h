// The user-interface texts in English and French, switched all at once, in one process-wide object.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#ifdef JUV_CHECK_THREADS
#include <thread>
#endif

namespace juv {

constexpr int32_t kLanguageEnglish = 0;
constexpr int32_t kLanguageFrench = 1;

// One text per purpose; windows copy them into their captions each time they are shown.
enum class Text : uint16_t {
    accountsNode,
    inboxFolder,
    sentFolder,
    draftsFolder,
    noMessages,
    badDepartment,
    badDomain,
    badClassification,
    imapConnectFailed,
    selectAnEmail,
    cannotDeleteEmail,
    enterExportFileName,
    sendFailed,
    smtpConnectFailed,
    noMessagesFound,
    enterLastName,
    enterFirstName,
    enterEmailAddress,
    enterAccountPassword,
    enterImapServer,
    enterSmtpServer,
    enterCertificateFile,
    enterReceivedString,
    noAccountSetUp,
    installFolderFailed,
    noRecipient,
    revocationFailed,
    enterPortNumber,
    mustBeOnline,
    notInAddressBook,
    updateSignatureInvalid,
    updateIntegrityWrong,
    allowLessSecureApps,
    fromLabel,
    objectLabel,
    toLabel,
    sentOnLabel,
    ccLabel,
    bccLabel,
    receivedOnLabel,
    replyPrefix,
    forwardPrefix,
    originalMessageLine,
    dateColumn,
    attachmentsLabel,
    departmentLabel,
    domainLabel,
    classificationLabel,
    fileNameLabel,
    whichAccountToEdit,
    whichAccountToDelete,
    enterReceivedStringTitle,
    enterNewPassword,
    certificateRecipientsPrompt,
    certificateSenderPrompt,
    decryptionInProgress,
    enterNewRecoveryAddress,
    currentRecoveryAddress,
    chooseStyle,
    openFilePrompt,
    fileActionQuestion,
    openButton,
    saveButton,
    forwardButton,
    deleteButton,
    editButton,
    newButton,
    replyButton,
    refreshButton,
    replyAllButton,
    browseButton,
    sendButton,
    closeButton,
    resetPasswordButton,
    verifyButton,
    cancelButton,
    departmentResearch,
    departmentOperations,
    departmentFinance,
    departmentMarketing,
    departmentSales,
    departmentMaintenance,
    departmentNone,
    domainPrivate,
    domainBusiness,
    domainUnknown,
    classificationPublic,
    classificationSensitive,
    classificationRestricted,
    classificationConfidential,
    classificationSecret,
    classificationNone,
    menuAddressBook,
    menuViewLogs,
    menuExit,
    importButton,
    exportButton,
    generateButton,
    menuRevokeCertificate,
    menuHelp,
    menuAbout,
    menuLicence,
    menuAddAccount,
    menuEditAccount,
    menuDeleteAccount,
    menuAccountManagement,
    menuSendCertificate,
    menuChangePassword,
    menuChangeLanguage,
    menuChangeRecoveryAddress,
    menuChangeStyle,
    menuMain,
    enterFileName,
    enterExportFolder,
    exportTitle,
    certificateGenerated,
    enterPasswordNotStored,
    confirmPassword,
    firstNameField,
    lastNameField,
    emailAddressField,
    rightsField,
    algorithmField,
    rightsHuman,
    rightsEncryption,
    rightsEncryptionSignature,
    generateTitle,
    passwordsDoNotMatch,
    passwordsMatch,
    certificateImported,
    certificatesImported,
    algorithmsNotice,
    pasteCertificate,
    importTitle,
    orEnterCertificatesFile,
    enterCertificateToImport,
    ifYoursEnterKeyFile,
    enterKeyFile,
    andKeyPassword,
    andSaltInHex,
    acceptButton,
    refuseButton,
    moveHelpFile,
    allFilesFilter,
    certificatesExported,
    certificateRevoked,
    accountDeleted,
    enterPassword,
    overwriteFileQuestion,
    overwriteFolderQuestion,
    decompressionFailed,
    sizeMismatch,
    passwordsDiffer,
    logsTitle,
    fileMenu,
    directoryMenu,
    informationMenu,
    viewLogsItem,
    exitItem,
    encryptWithPassword,
    decryptWithPassword,
    encryptWithCertificate,
    decryptWithCertificate,
    helpItem,
    aboutItem,
    licenceItem,
    certificateMenu,
    importItem,
    generateItem,
    revokeItem,
    lastNameLabel,
    firstNameLabel,
    emailAddressLabel,
    accountPasswordLabel,
    confirmPasswordLabel,
    imapHostLabel,
    welcome,
    needSomeInformation,
    smtpHostLabel,
    imapPortLabel,
    smtpPortLabel,
    certificateIdColumn,
    cannotDelete,
    logOpened,
    logClosed,
    logRefused,
    logsRefused,
    appendOverflow,
    correctPassword,
    badPassword,
    sessionDurationLabel,
    untilLogout,
    selectLanguage,
    languageEnglish,
    languageFrench,
    generateNewCertificate,
    importMyCertificate,
    notInDefaultMailApp,
    giveAccountDetails,
    newEmailNotice,
    newEmailsNoticeStart,
    newEmailsNoticeEnd,
    inMailbox,
    confirmPasswordReset,
    passwordResetDone,
    whichAccountToRevoke,
    certificateValid,
    certificateExpired,
    certificateNotSigned,
    certificateRevokedStatus,
    certificateCompromised,
    sendLaterNotice,
    closeThunderbird,
    saveDraftQuestion,
    contactsSourcesNotice,
    updateAvailable,
    updateBySystem,
    exportCertificatesButton,
    contactsButton,
    newPasswordCharacters,
    desktopCannotOpen,
    alreadyRunning,
    waitingForServer,
    draftFileNotOpened,
    draftFilesNotSent,
    draftNotSavedWithoutFiles,
    sendOutcomeUnknown,
    sendFailedStaysQueued,
    changeLeftRowsSilent,
    changeLeftUnreadable,
    newPasswordEmpty,
    masterTableSilent,
    accountTableSilent,
    putTableBack,
    installationRowsSilent,
    earlierInstallationSetAside,
    earlierInstallationWayBack,
    count,  // not a text: how many there are, so a new text goes in above and in the tables only
};

constexpr size_t kTextCount = static_cast<size_t>(Text::count);

// The field name of a text, as the windows and the logs know it.
std::string_view TextName(Text id);
// The English wording of a text, whatever the current language (for the few messages that always
// show it).
std::string_view EnglishText(Text id);
// The text in the language of the code (English for any other code), whatever texts the language object
// holds: for a line that any thread may write, before any language is applied too.
std::string_view TextIn(int32_t code, Text id);

// The three labels a sender gives a mail; a mail carries an index into each list inside its
// encryption, so the lists' order never changes.
enum class LabelList { Department, Domain, Classification };

// Measures a UTF-8 text in pixels with the font the caller chose; the user interface supplies it.
using MeasureText = std::function<int(const std::string&)>;

class TLanguage {
public:
    // Checked in the test builds (JUV_CHECK_THREADS, which the asan and tsan presets set): while a mark
    // lives, the thread that made it is the window's, and any other thread that uses the object, its
    // code included, ends the program. Unmarked, any thread may read the code. Elsewhere it does nothing.
    class WindowThreadMark {
    public:
#ifdef JUV_CHECK_THREADS
        explicit WindowThreadMark(TLanguage& language);
        ~WindowThreadMark();
#else
        explicit WindowThreadMark(TLanguage&) {}
#endif
        WindowThreadMark(const WindowThreadMark&) = delete;
        WindowThreadMark& operator=(const WindowThreadMark&) = delete;

#ifdef JUV_CHECK_THREADS
    private:
        TLanguage& language_;
#endif
    };

    // Code 0 and every text empty until the first SetLanguage.
    TLanguage() = default;
    TLanguage(const TLanguage&) = delete;
    TLanguage& operator=(const TLanguage&) = delete;

    // Stores the code; 0 gives the English texts, 1 the French ones. Any other code is stored and
    // keeps the texts as they were, except that a first call gives English rather than no text at all.
    void SetLanguage(int32_t code);

    // Safe from any thread: the error texts read it from workers.
    int32_t GetCode() const {
        CheckThread();
        return code_.load(std::memory_order_acquire);
    }

    // The texts are read and switched on the user-interface thread only.
    const std::string& Get(Text id) const {
        CheckThread();
        return texts_[static_cast<size_t>(id)];
    }

    // A label list in its fixed order, index 0 first.
    std::vector<std::string> GetLabels(LabelList list) const;

    // One label by the index a mail carries; an index outside the list gives the list's "bad" text.
    const std::string& GetLabel(LabelList list, int32_t index) const;

    // Width in pixels of the widest side-menu text; 0 when they are all empty.
    int GetMenuTextWidth(const MeasureText& measure) const;

private:
    void Assign(int32_t column);
#ifdef JUV_CHECK_THREADS
    void CheckThread() const;
#else
    void CheckThread() const {}
#endif

    std::atomic<int32_t> code_{kLanguageEnglish};
#ifdef JUV_CHECK_THREADS
    std::atomic<std::thread::id> window_;
#endif
    bool assigned_ = false;
    std::array<std::string, kTextCount> texts_{};
};

// The one language object of the run, built before any window.
TLanguage& CurrentLanguage();
// A text in the run's language.
inline const std::string& Say(Text text) { return CurrentLanguage().Get(text); }

}  // namespace juv
