/*
 * Keeps every user-facing text of the program, in English and French, in one compile-time table
 * indexed by Text, and serves it either directly for a language code or through TLanguage, the
 * current-language object. SetLanguage copies one column of the table into texts_, and the label
 * lists (departments, domains, classifications) and the side menu's width are then read through
 * Get. TextName, EnglishText and TextIn read the table itself, so they work before any language is
 * set. A static_assert proves at compile time that each row sits at its Text's index with both
 * languages filled in, which lets every lookup index the table unchecked. With JUV_CHECK_THREADS
 * defined, SetLanguage aborts when it is called off the thread that a live WindowThreadMark
 * recorded, and CurrentLanguage hands out the single shared TLanguage.
 */
#include "services/Language.h"

#include <algorithm>
#include <span>

#ifdef JUV_CHECK_THREADS
#include <cstdio>
#include <cstdlib>
#endif

namespace juv {

namespace {

// One row of kTexts: the text it belongs to, the enumerator's spelling, and its words in each
// language. Lookups index kTexts by the row's position, not by id. The id is kept so that
// RowsFollowTheTexts can prove the position and the text agree.
struct TextRow {
    // Its underlying value must equal this row's position in kTexts, or the build stops.
    Text id;
    // In each row it spells the Text enumerator exactly, which makes it what TextName hands back.
    std::string_view name;
    // Neither this nor french may be empty: the compile-time check treats an empty text as a row
    // that is out of place or left out.
    std::string_view english;
    std::string_view french;
};

// The table is sized kTextCount, so the enumeration fixes the number of rows. Listing more rows
// than that fails to compile. Listing fewer leaves the trailing rows value-initialized with empty
// texts, and the static_assert below rejects those. Texts that begin or end with a space, a colon
// or "the record " are fragments joined to a name, an address or a path, so their spacing and
// punctuation are part of the wording in both languages.
constexpr std::array<TextRow, kTextCount> kTexts{{
    {Text::accountsNode, "accountsNode", "Accounts", "Comptes"},
    {Text::inboxFolder, "inboxFolder", "INBOX", "Courrier entrant"},
    {Text::sentFolder, "sentFolder", "Sent", "Envoyés"},
    {Text::draftsFolder, "draftsFolder", "Drafts", "Brouillons"},
    {Text::noMessages, "noMessages", "No messages", "Pas de messages"},
    {Text::badDepartment, "badDepartment", "Bad department", "Mauvais département"},
    {Text::badDomain, "badDomain", "Bad domain", "Mauvais domaine"},
    {Text::badClassification, "badClassification", "Bad classification", "Mauvaise classification"},
    {Text::imapConnectFailed, "imapConnectFailed",
     "Could not connect to imap server, please check your connection details",
     "Impossible de se connecter au serveur IMAP, veuillez vérifier vos paramètres de connexion"},
    {Text::selectAnEmail, "selectAnEmail", "Please select an email", "Veuillez sélectionner un email"},
    {Text::cannotDeleteEmail, "cannotDeleteEmail", "Impossible to delete this email",
     "Impossible de supprimer cet email"},
    {Text::enterExportFileName, "enterExportFileName", "Enter the name of the file", "Entrez le nom du fichier"},
    {Text::sendFailed, "sendFailed", "Could not send message", "Impossible d'envoyer le message"},
    {Text::smtpConnectFailed, "smtpConnectFailed",
     "Could not connect to smtp server, please check your connection details",
     "Impossible de se connecter au serveur SMTP, veuillez vérifier vos paramètres de connexion"},
    {Text::noMessagesFound, "noMessagesFound", "No messages", "Pas de messages"},
    {Text::enterLastName, "enterLastName", "Please enter your name", "Entrez votre nom"},
    {Text::enterFirstName, "enterFirstName", "Please enter your first name", "Entrez votre prénom"},
    {Text::enterEmailAddress, "enterEmailAddress", "Please enter your email address", "Entrez votre adresse mail"},
    {Text::enterAccountPassword, "enterAccountPassword", "Please enter the account password",
     "Entrez le mot de passe de votre compte mail"},
    {Text::enterImapServer, "enterImapServer", "Please enter the IMAP server address",
     "Entrez l'adresse de votre serveur IMAP"},
    {Text::enterSmtpServer, "enterSmtpServer", "Please enter the SMTP server address",
     "Entrez l'adresse de votre serveur SMTP"},
    {Text::enterCertificateFile, "enterCertificateFile", "Please enter the file name of the certificate",
     "Entrez le nom du fichier contenant le certificat"},
    {Text::enterReceivedString, "enterReceivedString", "Please enter the string received by email",
     "Entrez la chaîne reçue par mail"},
    {Text::noAccountSetUp, "noAccountSetUp", "You have not set up an email account",
     "Vous n'avez pas encore configuré de compte mail"},
    {Text::installFolderFailed, "installFolderFailed", "Unable to create the installation directory",
     "Impossible de créer le dossier d'installation"},
    {Text::noRecipient, "noRecipient", "You do not choose a recipient to your message!",
     "Vous n'avez pas choisi de destinataire pour votre message !"},
    {Text::revocationFailed, "revocationFailed", "Error in revocation!", "Erreur lors de la révocation !"},
    {Text::enterPortNumber, "enterPortNumber", "Please enter a number for the port",
     "Veuillez entrer un nombre pour le port"},
    {Text::mustBeOnline, "mustBeOnline", "You should be connected to Internet", "Vous devez être connecté à Internet"},
    {Text::notInAddressBook, "notInAddressBook", " is not in your address book!",
     " n'est pas dans votre carnet d'adresses !"},
    {Text::updateSignatureInvalid, "updateSignatureInvalid", "The signature of the update is not valid",
     "La signature du condensat de la mise à jour n'est pas valide !"},
    {Text::updateIntegrityWrong, "updateIntegrityWrong", "The integrity of the update is not correct!",
     "La mise à jour n'est pas intègre"},
    // The page where the largest web-mail provider lets its users allow mail programs like this one.
    {Text::allowLessSecureApps, "allowLessSecureApps",
     "Please allow less secure app here: https://myaccount.google.com/lesssecureapps",
     "Accepter les applications moins sécurisées ici : https://myaccount.google.com/lesssecureapps"},
    {Text::fromLabel, "fromLabel", "From: ", "De : "},
    {Text::objectLabel, "objectLabel", "Object: ", "Sujet : "},
    {Text::toLabel, "toLabel", "To: ", "A : "},
    {Text::sentOnLabel, "sentOnLabel", "Sent on:", "Envoyé le "},
    {Text::ccLabel, "ccLabel", "CC: ", "Copie à : "},
    {Text::bccLabel, "bccLabel", "CCI: ", "Copie cachée à : "},
    {Text::receivedOnLabel, "receivedOnLabel", "Received on ", "Reçu le "},
    {Text::replyPrefix, "replyPrefix", "Re: ", "Re: "},
    {Text::forwardPrefix, "forwardPrefix", "Fwd: ", "Fwd: "},
    {Text::originalMessageLine, "originalMessageLine", "-----Original Message-----", "-----Message Transféré-----"},
    {Text::dateColumn, "dateColumn", "Date", "Date"},
    {Text::attachmentsLabel, "attachmentsLabel", "Attachments", "Pièces jointes"},
    {Text::departmentLabel, "departmentLabel", "Department", "Département"},
    {Text::domainLabel, "domainLabel", "Domain", "Domaine"},
    {Text::classificationLabel, "classificationLabel", "Classification", "Classification"},
    {Text::fileNameLabel, "fileNameLabel", "File name", "Fichiers"},
    {Text::whichAccountToEdit, "whichAccountToEdit", "Which account do you want to edit?",
     "Quel compte souhaitez-vous modifier ?"},
    {Text::whichAccountToDelete, "whichAccountToDelete", "Which account do you want to delete?",
     "Quel compte souhaitez-vous supprimer ?"},
    {Text::enterReceivedStringTitle, "enterReceivedStringTitle", "Enter the string received by email",
     "Entrez la chaîne reçue par email"},
    {Text::enterNewPassword, "enterNewPassword", "Please enter your new password", "Entrez votre nouveau mot de passe"},
    {Text::certificateRecipientsPrompt, "certificateRecipientsPrompt",
     "Write the email list of the people to who you want to send your certificate (separated by a semicolon)",
     "Ecrivez la liste des mails des personnes à qui vous souhaitez envoyer votre certificat (séparés par un point "
     "virgule)"},
    {Text::certificateSenderPrompt, "certificateSenderPrompt", "From which email do you want to send the certificate?",
     "De quel email souhaitez-vous envoyer le certificat ?"},
    {Text::decryptionInProgress, "decryptionInProgress", "Decryption in progress...\nPlease wait",
     "Déchiffrement en cours...\nVeuillez patienter"},
    {Text::enterNewRecoveryAddress, "enterNewRecoveryAddress", "Enter your new recovery address",
     "Entrez votre nouveau mail de secours"},
    {Text::currentRecoveryAddress, "currentRecoveryAddress", "Your current recovery address is ",
     "Votre email de secours est actuellement "},
    {Text::chooseStyle, "chooseStyle", "Choose your style", "Choisissez votre style"},
    {Text::openFilePrompt, "openFilePrompt", "You have chosen to open ", "Vous avez choisi d'ouvrir le fichier "},
    {Text::fileActionQuestion, "fileActionQuestion", "What should JUV do with this file?",
     "Que dois faire JUV avec ce fichier ?"},
    {Text::openButton, "openButton", "Open", "Ouvrir"},
    {Text::saveButton, "saveButton", "Save", "Enregistrer"},
    {Text::forwardButton, "forwardButton", "Forward", "Transférer"},
    {Text::deleteButton, "deleteButton", "Delete", "Supprimer"},
    {Text::editButton, "editButton", "Edit", "Modifier"},
    {Text::newButton, "newButton", "New", "Nouveau"},
    {Text::replyButton, "replyButton", "Reply", "Répondre"},
    {Text::refreshButton, "refreshButton", "Refresh", "Relever"},
    {Text::replyAllButton, "replyAllButton", "Reply all", "Répondre à tous"},
    {Text::browseButton, "browseButton", "Browse", "Parcourir"},
    {Text::sendButton, "sendButton", "Send message", "Envoyer"},
    {Text::closeButton, "closeButton", "Close", "Fermer"},
    {Text::resetPasswordButton, "resetPasswordButton", "Reset my password", "Réinitialiser mon mot de passe"},
    {Text::verifyButton, "verifyButton", "Verify", "Vérifier"},
    {Text::cancelButton, "cancelButton", "Cancel", "Annuler"},
    {Text::departmentResearch, "departmentResearch", "Research", "Recherche"},
    {Text::departmentOperations, "departmentOperations", "Operations", "Opérations"},
    {Text::departmentFinance, "departmentFinance", "Budget and Finance", "Budget et Finance"},
    {Text::departmentMarketing, "departmentMarketing", "Marketing", "Marketing"},
    {Text::departmentSales, "departmentSales", "Sales", "Ventes"},
    {Text::departmentMaintenance, "departmentMaintenance", "Maintainance", "Maintenance"},
    {Text::departmentNone, "departmentNone", "None", "Aucun"},
    {Text::domainPrivate, "domainPrivate", "Private", "Privé"},
    {Text::domainBusiness, "domainBusiness", "Business", "Business"},
    {Text::domainUnknown, "domainUnknown", "Unknown", "Inconnu"},
    {Text::classificationPublic, "classificationPublic", "Public", "Public"},
    {Text::classificationSensitive, "classificationSensitive", "Sensitive", "Sensible"},
    {Text::classificationRestricted, "classificationRestricted", "Restricted", "Restreint"},
    {Text::classificationConfidential, "classificationConfidential", "Confidential", "Confidentiel"},
    {Text::classificationSecret, "classificationSecret", "Secret", "Secret"},
    {Text::classificationNone, "classificationNone", "none", "Aucune"},
    {Text::menuAddressBook, "menuAddressBook", "Address book", "Carnet d'adresses"},
    {Text::menuViewLogs, "menuViewLogs", "View logs", "Voir le rapport d'erreurs"},
    {Text::menuExit, "menuExit", "Exit", "Quitter"},
    {Text::importButton, "importButton", "Import", "Importer"},
    {Text::exportButton, "exportButton", "Export", "Exporter"},
    {Text::generateButton, "generateButton", "Generate", "Générer"},
    {Text::menuRevokeCertificate, "menuRevokeCertificate", "Revoke an account's certificate",
     "Révoquer le certificat d'un compte"},
    {Text::menuHelp, "menuHelp", "Help", "Aide"},
    {Text::menuAbout, "menuAbout", "About", "A propos"},
    {Text::menuLicence, "menuLicence", "License", "Licence"},
    {Text::menuAddAccount, "menuAddAccount", "Add an account", "Ajouter un compte"},
    {Text::menuEditAccount, "menuEditAccount", "Edit an account", "Modifier un compte"},
    {Text::menuDeleteAccount, "menuDeleteAccount", "Delete an account", "Supprimer un compte"},
    {Text::menuAccountManagement, "menuAccountManagement", "Account management", "Gestion des comptes"},
    {Text::menuSendCertificate, "menuSendCertificate", "Send my certificate", "Envoyer mon certificat"},
    {Text::menuChangePassword, "menuChangePassword", "Change password", "Modifier mon mot de passe"},
    {Text::menuChangeLanguage, "menuChangeLanguage", "Change language", "Modifier la langue"},
    {Text::menuChangeRecoveryAddress, "menuChangeRecoveryAddress", "Change recovery address",
     "Modifier mon mail de secours"},
    {Text::menuChangeStyle, "menuChangeStyle", "Change JUV style", "Modifier le style"},
    {Text::menuMain, "menuMain", "Main menu", "Menu principal"},
    {Text::enterFileName, "enterFileName", "Please enter a file name", "Entrez le nom du fichier"},
    {Text::enterExportFolder, "enterExportFolder",
     "Please enter the directory where you want to export the certificate(s)",
     "Entrez le nom du répertoire où vous voulez exporter le certificat"},
    {Text::exportTitle, "exportTitle", "Export", "Exporter"},
    {Text::certificateGenerated, "certificateGenerated", "Your certificate has been correctly generated",
     "Votre certificat a été correctement généré"},
    {Text::enterPasswordNotStored, "enterPasswordNotStored", "Please enter a password (not stored by JUV)",
     "Entrez un mot de passe (non stocké)"},
    {Text::confirmPassword, "confirmPassword", "Confirm your password", "Confirmez votre mot de passe"},
    {Text::firstNameField, "firstNameField", "First name:", "Prénom :"},
    {Text::lastNameField, "lastNameField", "Last name (or number):", "Nom (ou numéro) :"},
    {Text::emailAddressField, "emailAddressField", "Email address:", "Adresse email :"},
    {Text::rightsField, "rightsField", "Rights:", "Droits :"},
    {Text::algorithmField, "algorithmField", "Algorithm:", "Algorithme :"},
    {Text::rightsHuman, "rightsHuman", "Human", "Humain"},
    {Text::rightsEncryption, "rightsEncryption", "Encryption", "Chiffrement"},
    {Text::rightsEncryptionSignature, "rightsEncryptionSignature", "Encryption + Signature", "Chiffrement + Signature"},
    {Text::generateTitle, "generateTitle", "Generate", "Générer"},
    {Text::passwordsDoNotMatch, "passwordsDoNotMatch", "PASSWORDS DON'T MATCH!",
     "LES MOTS DE PASSE NE CORRESPONDENT PAS"},
    {Text::passwordsMatch, "passwordsMatch", "PASSWORDS MATCH", "LES MOTS DE PASSE CORRESPONDENT"},
    {Text::certificateImported, "certificateImported", "The certificate has been correctly imported",
     "Le certificat a été correctement importé"},
    {Text::certificatesImported, "certificatesImported", "The certificates have been correctly imported",
     "Les certificats ont été correctement importés"},
    {Text::algorithmsNotice, "algorithmsNotice", "JUV uses the AES and SHA2", "JUV utilise AES et SHA2"},
    {Text::pasteCertificate, "pasteCertificate", "Please paste the certificate that you want to import",
     "Collez le certificat que vous voulez importer"},
    {Text::importTitle, "importTitle", "Import", "Importer"},
    {Text::orEnterCertificatesFile, "orEnterCertificatesFile",
     "Or enter the file name of the certificate(s) you want to import",
     "Ou entrez le nom du fichier du (des) certificat(s) que vous voulez importer"},
    {Text::enterCertificateToImport, "enterCertificateToImport",
     "Enter the file name of the certificate you want to import",
     "Entrez le nom du fichier du certificat que vous voulez importer"},
    {Text::ifYoursEnterKeyFile, "ifYoursEnterKeyFile",
     "If this certificate is yours, please enter the private key file path",
     "Si c'est votre certificat, entrez le nom du fichier contenant la clé privée"},
    {Text::enterKeyFile, "enterKeyFile", "Please enter the private key file path",
     "Entrez le nom du fichier contenant la clé privée"},
    {Text::andKeyPassword, "andKeyPassword", "and the password protecting the private key",
     "et le mot de passe protégeant cette clé privée"},
    {Text::andSaltInHex, "andSaltInHex",
     "and the salt in hexadecimal (can be found in JUV folder in Certs/parameters.txt)",
     "et le sel en hexadécimal (disponible dans le dossier de JUV, dans Certs/parameters.txt)"},
    {Text::acceptButton, "acceptButton", "Accept", "Accepter"},
    {Text::refuseButton, "refuseButton", "Refuse", "Refuser"},
    {Text::moveHelpFile, "moveHelpFile", "Please move the help file to the same directory as JUV",
     "Veuillez déplacer le fichier d'aide dans le même répertoire que JUV"},
    {Text::allFilesFilter, "allFilesFilter", "All files", "Tous les fichiers"},
    {Text::certificatesExported, "certificatesExported", "The certificate(s) has/have been correctly exported",
     "Le(s) certificat(s) a/ont bien été exporté(s)"},
    {Text::certificateRevoked, "certificateRevoked", "Your certificate has been correctly revoked and archived",
     "Votre certificat a bien été revoqué et archivé"},
    {Text::accountDeleted, "accountDeleted", "Your account has been correctly deleted",
     "Votre compte a été correctement supprimé"},
    {Text::enterPassword, "enterPassword", "Please enter your password", "Entrez votre mot de passe"},
    {Text::overwriteFileQuestion, "overwriteFileQuestion", "Destination file exists: overwrite?",
     "Le fichier de destination existe : l'écraser ?"},
    {Text::overwriteFolderQuestion, "overwriteFolderQuestion", "Destination directory exists: overwrite?",
     "Le répertoire de destination existe : l'écraser ?"},
    {Text::decompressionFailed, "decompressionFailed", "Decompression failed", "La décompression a échoué"},
    {Text::sizeMismatch, "sizeMismatch", "File size mismatch after decompression",
     "Taille de fichier incohérente après la décompression"},
    {Text::passwordsDiffer, "passwordsDiffer", "Your passwords do not correspond!",
     "Vos mots de passe ne sont pas identiques !"},
    {Text::logsTitle, "logsTitle", "Logs", "Rapports"},
    {Text::fileMenu, "fileMenu", "File", "Fichier"},
    {Text::directoryMenu, "directoryMenu", "Directory", "Répertoire"},
    {Text::informationMenu, "informationMenu", "Information", "Informations"},
    {Text::viewLogsItem, "viewLogsItem", "View logs", "Voir le rapport d'erreurs"},
    {Text::exitItem, "exitItem", "Exit", "Quitter"},
    {Text::encryptWithPassword, "encryptWithPassword", "Encrypt with password", "Chiffrer avec un mot de passe"},
    {Text::decryptWithPassword, "decryptWithPassword", "Decrypt with password", "Déchiffrer avec un mot de passe"},
    {Text::encryptWithCertificate, "encryptWithCertificate", "Encrypt with certificate", "Chiffrer avec un certificat"},
    {Text::decryptWithCertificate, "decryptWithCertificate", "Decrypt with certificate",
     "Déchiffrer avec un certificat"},
    {Text::helpItem, "helpItem", "Help", "Aide"},
    {Text::aboutItem, "aboutItem", "About", "A propos"},
    {Text::licenceItem, "licenceItem", "License", "Licence"},
    {Text::certificateMenu, "certificateMenu", "Certificate", "Certificat"},
    {Text::importItem, "importItem", "Import", "Importer"},
    {Text::generateItem, "generateItem", "Generate", "Générer"},
    {Text::revokeItem, "revokeItem", "Revoke", "Révoquer"},
    {Text::lastNameLabel, "lastNameLabel", "Last name", "Nom"},
    {Text::firstNameLabel, "firstNameLabel", "First name", "Prénom"},
    {Text::emailAddressLabel, "emailAddressLabel", "Email address", "Adresse email"},
    {Text::accountPasswordLabel, "accountPasswordLabel", "Email account password", "Mot de passe du compte mail"},
    {Text::confirmPasswordLabel, "confirmPasswordLabel", "Confirm your password", "Confirmez votre mot de passe"},
    {Text::imapHostLabel, "imapHostLabel", "IMAP Server host", "Adresse hôte du serveur IMAP"},
    {Text::welcome, "welcome", "Welcome to JUV!", "Bienvenue dans JUV !"},
    {Text::needSomeInformation, "needSomeInformation", "We need some informations to configurate your account:",
     "Nous avons besoin de quelques informations pour configurer votre compte :"},
    {Text::smtpHostLabel, "smtpHostLabel", "SMTP Server host", "Adresse hôte du serveur SMTP"},
    {Text::imapPortLabel, "imapPortLabel", "IMAP Port", "Port du serveur IMAP"},
    {Text::smtpPortLabel, "smtpPortLabel", "SMTP Port", "Port du serveur SMTP"},
    {Text::certificateIdColumn, "certificateIdColumn", "Certificate Identifier", "Identifiant du certificat"},
    {Text::cannotDelete, "cannotDelete", "Can't delete ", "JUV ne peut effacer "},
    {Text::logOpened, "logOpened", "OPENED: ", "OUVERT: "},
    {Text::logClosed, "logClosed", "CLOSED: ", "FERMÉ: "},
    {Text::logRefused, "logRefused", "Log file left as it is, not a regular file of yours: ",
     "Fichier journal laissé tel quel, ce n'est pas un fichier ordinaire à vous : "},
    {Text::logsRefused, "logsRefused", "Log files left as they are, neither is a regular file of yours: ",
     "Fichiers journaux laissés tels quels, aucun n'est un fichier ordinaire à vous : "},
    {Text::appendOverflow, "appendOverflow", "Append: buffer overflow", "Ajout : dépassement de tampon"},
    {Text::correctPassword, "correctPassword", "Correct password!", "Mot de passe correct"},
    {Text::badPassword, "badPassword", "Bad password!", "Mauvais mot de passe!"},
    {Text::sessionDurationLabel, "sessionDurationLabel",
     "Active session during:", "Laisser la session active pendant:"},
    {Text::untilLogout, "untilLogout", "Until next logout", "Jusqu'à la prochaine déconnexion"},
    {Text::selectLanguage, "selectLanguage", "Select your language", "Sélectionnez votre langue"},
    {Text::languageEnglish, "languageEnglish", "English", "Anglais"},
    {Text::languageFrench, "languageFrench", "French", "Français"},
    {Text::generateNewCertificate, "generateNewCertificate", "Generate a new certificate",
     "Générer un nouveau certificat"},
    {Text::importMyCertificate, "importMyCertificate", "Import my certificate", "Importer votre certificat"},
    {Text::notInDefaultMailApp, "notInDefaultMailApp", "This email is not in your default email application.",
     "Cette adresse email n'est pas dans votre application de messagerie par défaut."},
    {Text::giveAccountDetails, "giveAccountDetails",
     "So, please give us some other information about your email account",
     "Donc renseignez ces quelques informations supplémentaires à propos de votre compte mail : "},
    {Text::newEmailNotice, "newEmailNotice", "[JUV] You have received a new email",
     "[JUV] Vous venez de recevoir un nouvel email"},
    {Text::newEmailsNoticeStart, "newEmailsNoticeStart", "[JUV] You have received ", "[JUV] Vous venez de recevoir "},
    {Text::newEmailsNoticeEnd, "newEmailsNoticeEnd", " new emails", " nouveaux emails"},
    {Text::inMailbox, "inMailbox", "in the mailbox ", "dans la boîte mail "},
    {Text::confirmPasswordReset, "confirmPasswordReset", "Are you sure you want to reset your password?",
     "Etes-vous sûr de vouloir réinitialiser votre mot de passe ?"},
    {Text::passwordResetDone, "passwordResetDone", "Your password has been correctly reset",
     "Votre mot de passe a été correctement réinitialisé"},
    {Text::whichAccountToRevoke, "whichAccountToRevoke", "From which account do you want to revoke the certificate?",
     "De quel compte voulez-vous révoquer le certificat ?"},
    {Text::certificateValid, "certificateValid", "This certificate is valid", "Ce certificat est valide"},
    {Text::certificateExpired, "certificateExpired", "This certificate has expired", "Ce certificat est expiré"},
    {Text::certificateNotSigned, "certificateNotSigned", "This certificate is valid but not signed by an authority",
     "Ce certificat est valide mais non signé par une autorité"},
    {Text::certificateRevokedStatus, "certificateRevokedStatus", "This certificate is revoked",
     "Ce certificat est révoqué"},
    {Text::certificateCompromised, "certificateCompromised", "This certificate has been compromised!",
     "Ce certificat a été compromis !"},
    {Text::sendLaterNotice, "sendLaterNotice", "This email will be sent when you are connected to the network",
     "Ce message sera envoyé quand vous serez connecté"},
    {Text::closeThunderbird, "closeThunderbird", "To access to contacts list, Thunderbird should be closed",
     "Pour accéder aux contacts de Thunderbird, celui-ci doit être fermé"},
    {Text::saveDraftQuestion, "saveDraftQuestion", "Do you want to save this draft?",
     "Voulez vous enregistrer ce brouillon ?"},
    {Text::contactsSourcesNotice, "contactsSourcesNotice", "JUV supports only Outlook or Thunderbird contacts",
     "JUV supporte seulement les contacts de Thunderbird ou d'Outlook"},
    {Text::updateAvailable, "updateAvailable", "An update is available, do you want to download it?",
     "Une mise à jour est disponible, voulez vous la télécharger ?"},
    // A system-wide install, which only the package manager may replace.
    {Text::updateBySystem, "updateBySystem", "An update is available: install it with your system's package manager.",
     "Une mise à jour est disponible : installez-la avec le gestionnaire de paquets de votre système."},
    // The export box's OK button, worded as that box has always shown it.
    {Text::exportCertificatesButton, "exportCertificatesButton", "Export | Export", "Exporter | Exporter"},
    // The send-certificate dialog's button that opens the mail program's contacts.
    {Text::contactsButton, "contactsButton", "Contacts", "Contacts"},
    // A new password is hashed and derived on the low 8 bits of each character: a character above them
    // would make another password of it (and one of U+0000 or U+0100 would end it there).
    {Text::newPasswordCharacters, "newPasswordCharacters",
     "Your password may only contain characters of the Latin-1 set (U+0001 to U+00FF)!",
     "Votre mot de passe ne peut contenir que des caractères du jeu Latin-1 (U+0001 à U+00FF) !"},
    // The desktop refused a file or an address; its own words follow on the next line.
    {Text::desktopCannotOpen, "desktopCannotOpen", "The desktop could not open ", "Le bureau n'a pas pu ouvrir "},
    {Text::alreadyRunning, "alreadyRunning",
     "Juvelane is already running over this data folder: use the window that is open.",
     "Juvelane est déjà lancé sur ce dossier de données : utilisez la fenêtre déjà ouverte."},
    {Text::waitingForServer, "waitingForServer", "Waiting for the server...", "En attente du serveur..."},
    // A reworked draft's file that did not open: its name follows, then the reason on a line of its own.
    {Text::draftFileNotOpened, "draftFileNotOpened",
     "This file of the draft could not be opened: ", "Ce fichier du brouillon n'a pas pu être ouvert : "},
    // The names of those files follow.
    {Text::draftFilesNotSent, "draftFilesNotSent",
     "The mail cannot be sent without these files of the draft, which could not be opened: ",
     "Le message ne peut pas être envoyé sans ces fichiers du brouillon, qui n'ont pas pu être ouverts : "},
    // Saved for another sender or a renewed key pair, the draft would keep containers it cannot open.
    {Text::draftNotSavedWithoutFiles, "draftNotSavedWithoutFiles",
     "The draft cannot be saved: saved now, it could no longer open these files: ",
     "Le brouillon ne peut pas être enregistré : enregistré maintenant, il ne pourrait plus ouvrir ces fichiers : "},
    // The server had the whole mail and its answer never came (or the user stopped the wait for it).
    {Text::sendOutcomeUnknown, "sendOutcomeUnknown",
     "The server did not confirm that it took this mail, and it may already have it. The mail stays in the "
     "queue: it will be sent again later with the same Message-ID, and filed once.",
     "Le serveur n'a pas confirmé avoir reçu ce message, et il l'a peut-être déjà. Le message reste dans la "
     "file d'attente : il sera envoyé à nouveau plus tard avec le même Message-ID, et classé une seule fois."},
    // After sendFailed, on a line of its own; the queue's own text follows on the next.
    {Text::sendFailedStaysQueued, "sendFailedStaysQueued",
     "It could not be taken out of the queue either: it stays there and will be sent later.",
     "Il n'a pas pu non plus être retiré de la file d'attente : il y reste et sera envoyé plus tard."},
    // Log lines of a certificate store's opening, each followed by the record's path.
    {Text::changeLeftRowsSilent, "changeLeftRowsSilent",
     "The certificate table is new, empty or unreadable: the files of a change cut short stay as they are, "
     "with its record ",
     "La table des certificats est nouvelle, vide ou illisible : les fichiers d'une modification interrompue "
     "restent tels quels, avec son relevé "},
    {Text::changeLeftUnreadable, "changeLeftUnreadable",
     "The record of a change cut short cannot be read: the files stay as they are, with the record ",
     "Le relevé d'une modification interrompue ne peut pas être lu : les fichiers restent tels quels, avec le "
     "relevé "},
    // OK of the password change or reset with both new-password fields empty: nothing is re-protected.
    {Text::newPasswordEmpty, "newPasswordEmpty", "The new password is empty: nothing was changed.",
     "Le nouveau mot de passe est vide : rien n'a été modifié."},
    // No own key found while the store's table cannot tell which it holds; putTableBack follows on a line
    // of its own, then the table's file.
    {Text::masterTableSilent, "masterTableSilent",
     "The log-in cannot open the master key: the master certificates' table was found missing, empty or "
     "unreadable.",
     "La connexion ne peut pas ouvrir la clé maîtresse : la table des certificats maîtres a été trouvée absente, "
     "vide ou illisible."},
    {Text::accountTableSilent, "accountTableSilent",
     "No key of the account was found to open this mail: the account certificates' table was found missing, "
     "empty or unreadable.",
     "Aucune clé du compte n'a été trouvée pour ouvrir ce message : la table des certificats des comptes a été "
     "trouvée absente, vide ou illisible."},
    // The section's title stays in English: the document is.
    {Text::putTableBack, "putTableBack",
     "No key file was removed. How to put a copy of the table back is told in docs/recovery.md, section "
     "\"Putting a certificate table back\". The table's file: ",
     "Aucun fichier de clé n'a été supprimé. La façon de remettre en place une copie de la table est décrite "
     "dans docs/recovery.md, section \"Putting a certificate table back\". Le fichier de la table : "},
    // The start's refusal to finish or undo an installation cut short; the table's path follows, then the
    // database's own words on a line of their own.
    {Text::installationRowsSilent, "installationRowsSilent",
     "The master identity's table cannot tell whether the installation cut short was made: it is missing, "
     "empty or unreadable. Every file stays as it is, with the record of the installation, until the table is "
     "back. The table: ",
     "La table de l'identité maître ne permet pas de savoir si l'installation interrompue a été faite : elle est "
     "absente, vide ou illisible. Tous les fichiers restent tels quels, avec le relevé de l'installation, jusqu'à "
     "ce que la table soit rétablie. La table : "},
    // The end of an installation over an earlier one; the folders and files it kept follow, one a line.
    {Text::earlierInstallationSetAside, "earlierInstallationSetAside",
     "An earlier installation was found here: it was set aside, and nothing of it was deleted. It is kept in:",
     "Une installation précédente a été trouvée ici : elle a été mise de côté, et rien n'en a été supprimé. "
     "Elle est conservée dans :"},
    {Text::earlierInstallationWayBack, "earlierInstallationWayBack",
     "To bring the earlier accounts and their mail back with the earlier password, follow the section "
     "\"Bringing an earlier installation back\" of docs/recovery.md.",
     "Pour retrouver les comptes précédents et leurs messages avec l'ancien mot de passe, suivez la section "
     "« Bringing an earlier installation back » de docs/recovery.md."},
}};

// Each row sits at its text's own index, so a text can never pick up its neighbour's words.
constexpr bool RowsFollowTheTexts() {
    // Each row must pass three tests: its id converts to its own index, and neither language is
    // empty. Example: if sentFolder and draftsFolder were swapped, index 2 would hold an id whose
    // value is 3, and the function would return false.
    for (size_t i = 0; i < kTexts.size(); ++i)
        if (static_cast<size_t>(kTexts[i].id) != i || kTexts[i].english.empty() || kTexts[i].french.empty())
            return false;
    return true;
}
// Evaluated at compile time, so a table out of step with Text stops the build rather than showing
// a neighbour's words. This check is what lets TextName, EnglishText, TextIn and Assign index
// kTexts without a bounds test.
static_assert(RowsFollowTheTexts(), "every text needs its row, in order, in both languages");

// Position is meaning: GetLabel reads kDepartments[i], so index 0 is departmentNone, 2 is
// departmentOperations and 6 is departmentMaintenance. Reordering changes which label every index
// reads, and an index of 7 or more, or below 0, reads badDepartment.
constexpr std::array kDepartments{Text::departmentNone,       Text::departmentResearch,  Text::departmentOperations,
                                  Text::departmentFinance,    Text::departmentMarketing, Text::departmentSales,
                                  Text::departmentMaintenance};
// Index 0 is domainUnknown, 1 is domainPrivate and 2 is domainBusiness. Any other index, for
// example 3 or -1, reads badDomain.
constexpr std::array kDomains{Text::domainUnknown, Text::domainPrivate, Text::domainBusiness};
// Index 0 is classificationNone, rising through the levels to 5 for classificationSecret. Index 6
// and above, and negatives, read badClassification.
constexpr std::array kClassifications{Text::classificationNone,         Text::classificationPublic,
                                      Text::classificationSensitive,    Text::classificationRestricted,
                                      Text::classificationConfidential, Text::classificationSecret};

// Pairs one label list with the text shown for an index outside it. The span views one of the
// constexpr arrays above, which live for the whole program, so the span stays valid wherever the
// row is read.
struct LabelListRow {
    std::span<const Text> labels;  // index 0 first
    Text bad;                      // shown for an index outside the list
};

// In the order of LabelList.
constexpr LabelListRow kLabelLists[] = {
    {kDepartments, Text::badDepartment},
    {kDomains, Text::badDomain},
    {kClassifications, Text::badClassification},
};

// Indexes kLabelLists by the enumerator's underlying value without a bounds check. The argument
// must therefore be one of the three lists, and the order of LabelList must match the order of
// this array.
const LabelListRow& Labels(LabelList list) { return kLabelLists[static_cast<size_t>(list)]; }

// The side menu's texts; the licence and recovery-address entries sit elsewhere and do not size it.
constexpr std::array kMenuTexts{Text::menuAddressBook,
                                Text::menuRevokeCertificate,
                                Text::menuHelp,
                                Text::menuAbout,
                                Text::menuAddAccount,
                                Text::menuEditAccount,
                                Text::menuDeleteAccount,
                                Text::menuAccountManagement,
                                Text::menuSendCertificate,
                                Text::menuChangePassword,
                                Text::menuChangeLanguage,
                                Text::menuChangeStyle,
                                Text::menuMain};

}  // namespace

// Reads the table directly, independent of the language chosen. id must be a valid Text below
// kTextCount, since the index is not checked.
std::string_view TextName(Text id) { return kTexts[static_cast<size_t>(id)].name; }

// The English column, whatever the current language. TextIn falls back to it for every code except
// French.
std::string_view EnglishText(Text id) { return kTexts[static_cast<size_t>(id)].english; }

// Takes the language as an argument instead of reading TLanguage, so it needs no TLanguage object
// at all.
std::string_view TextIn(int32_t code, Text id) {
    // Only kLanguageFrench selects French. kLanguageEnglish and any unknown code give English, the
    // same fallback SetLanguage applies when the first code it receives is unknown.
    return code == kLanguageFrench ? kTexts[static_cast<size_t>(id)].french : EnglishText(id);
}

// Records the requested code in code_ first, then fills texts_. English or French replaces every
// text. Any other code keeps the texts already assigned, or assigns English if none have been
// assigned yet. Example: SetLanguage(kLanguageFrench) followed by an unknown code leaves the
// French texts in place while code_ holds the unknown code.
void TLanguage::SetLanguage(int32_t code) {
    // Under JUV_CHECK_THREADS this aborts when a WindowThreadMark is alive on another thread, so
    // while a mark exists texts_ is rewritten only from the marked thread.
    CheckThread();
    // Release ordering: a reader that loads code_ with acquire also sees every write made before
    // this store.
    code_.store(code, std::memory_order_release);
    // Only these two codes have a column; every other value takes the branch below.
    if (code == kLanguageEnglish || code == kLanguageFrench)
        Assign(code);
    else if (!assigned_)
        Assign(kLanguageEnglish);  // an unknown code must not leave every window without words
}

// Copies one column of kTexts into texts_ at matching indexes, so texts_[i] holds row i's words
// and stays aligned with Text through the same static_assert. Any column other than
// kLanguageFrench copies English.
void TLanguage::Assign(int32_t column) {
    for (size_t i = 0; i < kTexts.size(); ++i)
        texts_[i] = column == kLanguageFrench ? kTexts[i].french : kTexts[i].english;
    // Set only after every text is copied, so a later unknown code in SetLanguage knows a full set
    // is already in place and leaves it alone.
    assigned_ = true;
}

// Builds a fresh vector of the list's texts in index order, so element i is what GetLabel gives
// for index i. The list's bad text is not included.
std::vector<std::string> TLanguage::GetLabels(LabelList list) const {
    std::vector<std::string> out;
    // Each text is copied into the vector, so the result keeps its words even if the language
    // changes afterwards.
    for (Text id : Labels(list).labels) out.push_back(Get(id));
    return out;
}

// The negative test comes before the cast to size_t. Without it, -1 would convert to the largest
// size_t, and that case is only caught because the comparison with size() follows.
const std::string& TLanguage::GetLabel(LabelList list, int32_t index) const {
    const LabelListRow& row = Labels(list);
    // Example with domains, three labels: index 2 reads domainBusiness, while index 3 and index -1
    // both read badDomain.
    if (index < 0 || static_cast<size_t>(index) >= row.labels.size()) return Get(row.bad);
    return Get(row.labels[static_cast<size_t>(index)]);
}

// Returns the widest of the thirteen side-menu texts in the current language, as reported by the
// caller's measure. Empty texts are skipped, and when none is measured the result is 0.
int TLanguage::GetMenuTextWidth(const MeasureText& measure) const {
    int widest = 0;
    // measure is called only on non-empty texts, so it never sees an empty string. A negative
    // width never lowers the result below 0.
    for (Text id : kMenuTexts)
        if (!Get(id).empty()) widest = std::max(widest, measure(Get(id)));
    return widest;
}

#ifdef JUV_CHECK_THREADS
// Marks the calling thread as the window's thread for as long as this object lives. Until it is
// destroyed, CheckThread accepts calls only from that thread.
TLanguage::WindowThreadMark::WindowThreadMark(TLanguage& language) : language_(language) {
    // Release pairs with the acquire load in CheckThread, so a thread that reads window_ there
    // sees this thread's id.
    language_.window_.store(std::this_thread::get_id(), std::memory_order_release);
}

// Restores the default id, which turns the check off: once no mark is alive, CheckThread accepts
// any thread again.
TLanguage::WindowThreadMark::~WindowThreadMark() {
    language_.window_.store(std::thread::id(), std::memory_order_release);
}

// Passes when no mark is alive, that is when window_ holds the default thread::id, or when called
// on the marked thread. Any other thread ends the program.
void TLanguage::CheckThread() const {
    const std::thread::id window = window_.load(std::memory_order_acquire);
    // Example: with a mark made on the window thread, SetLanguage called from a worker loads that
    // id, finds it equal neither to the empty id nor to the worker's own, and falls through to the
    // message and the abort.
    if (window == std::thread::id() || window == std::this_thread::get_id()) return;
    // Not an exception: a catch on the way would hide it.
    std::fputs("The current language used off the window's thread\n", stderr);
    // abort ends the process without unwinding the stack or running atexit handlers. stderr is not
    // fully buffered, so the line above is already written when it stops.
    std::abort();
}
#endif

// The single TLanguage shared by the whole program, built on the first call. C++ guarantees this
// initialization runs once even when several threads call here at the same time.
TLanguage& CurrentLanguage() {
    static TLanguage language;
    return language;
}

}  // namespace juv
