// The queue's own members: the claimed insert, the sending's stage and Message-ID, and the claims.
#include "mail/EmailStores.h"

#include "mail/Email.h"
#include "mail/StoreTables.h"
#include "platform/Exception.h"

namespace juv {

namespace {

QueueStage StageOf(int64_t value) {
    if (value < static_cast<int64_t>(QueueStage::Queued) || value > static_cast<int64_t>(QueueStage::Unanswered))
        throw MailError("Not a sending stage: " + std::to_string(value));
    return static_cast<QueueStage>(value);
}

}  // namespace

template <StoreKind kKind>
void TEmailStore<kKind>::InsertClaimed(const MimeMessage& message) requires(kKind == StoreKind::Later) {
    Save(message, Traits(kKind).insertTrace, nullptr, true);
}

template <StoreKind kKind>
QueuedSending TEmailStore<kKind>::GetSending(const TEmail& mail) requires(kKind == StoreKind::Later) {
    error_ = 0;
    QueuedSending sending;
    bool found = false;
    const bool ran = Run([&](SqliteDatabase& db) {
        if (!mail.GetRowId()) return;
        SqliteStatement row = db.Prepare("SELECT stage, messageId FROM later WHERE id = ?", {*mail.GetRowId()});
        found = row.Step();
        if (!found) return;
        sending.stage = StageOf(row.ColumnInt(0));
        sending.messageId = row.ColumnText(1);
    });
    if (ran && !found) error_ = kStoreNoSuchMail;
    if (const auto kept = found ? unwritten_.Stage(*mail.GetRowId()) : std::nullopt) {
        sending.stage = *kept;
        // Written again before the mail goes anywhere; still kept here when that fails too.
        if (ChangeQueued(mail, "stage = ?1", "", static_cast<int64_t>(*kept), SqliteCommit::Unflushed))
            unwritten_.StageWritten(*mail.GetRowId());
        error_ = 0;
    }
    return sending;
}

template <StoreKind kKind>
bool TEmailStore<kKind>::ChangeQueued(const TEmail& mail, const std::string& assignment, const std::string& condition,
                                      const SqlValue& value, SqliteCommit commit) {
    error_ = 0;
    bool changed = false;
    const bool ran = Run([&](SqliteDatabase& db) {
        if (!mail.GetRowId()) return;
        const CommitFlushing flushing(db, commit);
        db.Execute("UPDATE later SET " + assignment + " WHERE id = ?2" + condition + ";", {value, *mail.GetRowId()});
        changed = db.Changes() != 0;
    });
    return ran && changed;
}

template <StoreKind kKind>
void TEmailStore<kKind>::SetStage(const TEmail& mail, QueueStage stage) requires(kKind == StoreKind::Later) {
    if (ChangeQueued(mail, "stage = ?1", "", static_cast<int64_t>(stage), SqliteCommit::Unflushed)) {
        unwritten_.StageWritten(*mail.GetRowId());
        return;
    }
    if (error_ == 0) error_ = kStoreNoSuchMail;
    if (error_ == kDatabaseQueryError && mail.GetRowId()) unwritten_.KeepStage(*mail.GetRowId(), stage);
}

template <StoreKind kKind>
bool TEmailStore<kKind>::Claim(const TEmail& mail) requires(kKind == StoreKind::Later) {
    error_ = 0;
    if (mail.GetRowId() && unwritten_.TakeClaim(*mail.GetRowId())) return true;
    return ChangeQueued(mail, "claim = ?1", " AND claim IS NULL", RunClaim());
}

template <StoreKind kKind>
void TEmailStore<kKind>::Unclaim(const TEmail& mail) requires(kKind == StoreKind::Later) {
    ChangeQueued(mail, "claim = NULL", " AND claim = ?1", RunClaim());
    if (error_ == kDatabaseQueryError && mail.GetRowId()) unwritten_.KeepClaim(*mail.GetRowId());
}

template <StoreKind kKind>
void TEmailStore<kKind>::ReleaseClaims() requires(kKind == StoreKind::Later) {
    error_ = 0;
    Run([](SqliteDatabase& db) { db.Execute("UPDATE later SET claim = NULL WHERE claim IS NOT NULL;"); });
}

template <StoreKind kKind>
void TEmailStore<kKind>::WriteKeptStages() requires(kKind == StoreKind::Later) {
    // A last try for the stages this run could not write, lest the next run send those mails again.
    for (const auto& [rowId, stage] : unwritten_.Stages())
        database_.Run([&, id = rowId, value = stage](SqliteDatabase& db) {
            db.Execute("UPDATE later SET stage = ? WHERE id = ?;", {static_cast<int64_t>(value), id});
        });
}

template void TEmailStore<StoreKind::Later>::InsertClaimed(const MimeMessage&);
template QueuedSending TEmailStore<StoreKind::Later>::GetSending(const TEmail&);
template bool TEmailStore<StoreKind::Later>::ChangeQueued(const TEmail&, const std::string&, const std::string&,
                                                          const SqlValue&, SqliteCommit);
template void TEmailStore<StoreKind::Later>::SetStage(const TEmail&, QueueStage);
template bool TEmailStore<StoreKind::Later>::Claim(const TEmail&);
template void TEmailStore<StoreKind::Later>::Unclaim(const TEmail&);
template void TEmailStore<StoreKind::Later>::ReleaseClaims();
template void TEmailStore<StoreKind::Later>::WriteKeptStages();

}  // namespace juv
