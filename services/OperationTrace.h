// The trace lines of a chief operation in the run's log, N being the operation's own number: the
// constructor writes "Start N" as the operation begins, and End() writes "End N". Neither is written
// for an operation that runs, on the same thread, inside an operation whose steps are quiet (below).
//
// The rule for failures: "End N" marks a normal exit. An operation calls End() where it ends normally,
// so a failure return, or an exception that leaves it, writes no "End N". Some operations write it on
// failure paths too, and call End() there as well:
// - TCertManager: AddCertificate and UpdateCertificate after refusing a certificate (not after a
//   database failure); DeleteRow, DeleteOwnRows and SetValidity after a database failure;
//   DeleteCertificate after refusing an own row; DeleteOwnCertificate, RenewOwnCertificate,
//   OpenOwnKeyPairAt, CheckOwnCertificates (once the own rows are read) and ChangeArchivedKeysPassword
//   after any failure; ImportCertificateList after refused lines; ImportOwnCertificate after a refused
//   check;
// - TEncryptedKeyPairCert: WriteSaltHeader and ReadSaltHeader after any failure; ExportKeyFile after any
//   failure but a copy that throws; ChangePassword and ChangePasswordFromPath without the key file;
// - TEncrypt::DecryptFile for a path that is not a container and without a key pair for the date;
// - TAddressBook: AddContact and DeleteContact after a database failure;
// - TEmail::Decrypt after a container it cannot delete; AccountManagement::LoadAccounts after refused
//   accounts; TestSmtpAccount after any failure, TestImapAccount after any failure of a user name
//   without "gmail";
// - the mail stores: Insert, Update and Delete after any failure they report in their error (a part or
//   folder that cannot be made raises out of Insert and Update without it); Load after any failure but
//   the database's; AccountManagement::ListAllInboxes after an account's failed listing;
//   the queued-mail worker's pass (QueuePass::Run) after queued mails it could not send.
// One kind of normal exit writes none: MCryptoWithCert's EncryptForRecipients and DecryptForRecipient
// of an empty file.
//
// An operation repeated for every mail (TEmail::Decrypt) makes its steps quiet: while it runs, the
// operations it calls on its thread write no trace lines, so that a listing writes the mail's own pair,
// not a pair for each container, key pair and password look of every mail. Its own lines and the error
// lines of its steps are written; other threads' operations are traced as ever.
#pragma once

#include <string>
#include <string_view>

#include "services/LogSink.h"

namespace juv {

// "Start N" or "End N".
std::string TraceLine(std::string_view word, int number);

class OperationTrace {
public:
    // Whether the operations it calls on its thread are traced while it runs.
    enum class Steps { Traced, Quiet };

    // Writes "Start N", unless it is a step of a quiet operation. The log must outlive the object.
    OperationTrace(LogSink& log, int number, Steps steps = Steps::Traced);
    ~OperationTrace();
    OperationTrace(const OperationTrace&) = delete;
    OperationTrace& operator=(const OperationTrace&) = delete;

    // Writes "End N", unless it is a step of a quiet operation.
    void End();

private:
    LogSink& log_;
    int number_;
    bool written_;
    bool quiets_;
};

}  // namespace juv
