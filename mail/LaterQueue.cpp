/*
 * Keeps the queue-only state of later.db rows: a sending's stage and Message-ID, and a per-process
 * claim set on a row while it is sent. Stage writes and claim releases that fail with a query
 * error are held in unwritten_ and tried again: a stage by GetSending and the destructor, a claim
 * by the next Claim of that row.
 */
#include "mail/LaterQueue.h"

#include "mail/Email.h"
#include "mail/StoreFolders.h"
#include "mail/StoreTables.h"
#include "platform/Exception.h"

namespace juv {

namespace {

// Rejects any number outside the span from Queued to Unanswered, so a damaged row never becomes a
// stage.
QueueStage StageOf(int64_t value) {
    if (value < static_cast<int64_t>(QueueStage::Queued) || value > static_cast<int64_t>(QueueStage::Unanswered))
        throw MailError("Not a sending stage: " + std::to_string(value));
    return static_cast<QueueStage>(value);
}

}  // namespace

const std::string& RunClaim() {
    // Made once, on the first call, so every claim of this process compares equal to it.
    static const std::string claim = NewMailFolderKey();
    return claim;
}

TLaterEmailMan::~TLaterEmailMan() { WriteKeptStages(); }

void TLaterEmailMan::InsertClaimed(const MimeMessage& message) {
    Save(message, Traits(StoreKind::Later).insertTrace, nullptr, true);
}

QueuedSending TLaterEmailMan::GetSending(const TEmail& mail) {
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
    // A kept stage is newer than the row's, so it overrides it; it is sought only while the row
    // still exists.
    if (const auto kept = found ? unwritten_.Stage(*mail.GetRowId()) : std::nullopt) {
        sending.stage = *kept;
        // Written again before the mail goes anywhere; still kept here when that fails too.
        if (ChangeQueued(mail, "stage = ?1", "", static_cast<int64_t>(*kept), SqliteCommit::Unflushed))
            unwritten_.StageWritten(*mail.GetRowId());
        error_ = 0;
    }
    return sending;
}

bool TLaterEmailMan::ChangeQueued(const TEmail& mail, const std::string& assignment, const std::string& condition,
                                  const SqlValue& value, SqliteCommit commit) {
    error_ = 0;
    bool changed = false;
    const bool ran = Run([&](SqliteDatabase& db) {
        if (!mail.GetRowId()) return;
        const CommitFlushing flushing(db, commit);
        // The value binds ?1 and the row id ?2; the condition is pasted after the id test, so it
        // must begin with " AND".
        db.Execute("UPDATE later SET " + assignment + " WHERE id = ?2" + condition + ";", {value, *mail.GetRowId()});
        changed = db.Changes() != 0;
    });
    return ran && changed;
}

void TLaterEmailMan::SetStage(const TEmail& mail, QueueStage stage) {
    if (ChangeQueued(mail, "stage = ?1", "", static_cast<int64_t>(stage), SqliteCommit::Unflushed)) {
        unwritten_.StageWritten(*mail.GetRowId());
        return;
    }
    // Still 0 after a failure means no row matched, or the mail has no row id.
    if (error_ == 0) error_ = kStoreNoSuchMail;
    // Only a failed statement keeps the stage for a later try; a gone row has nothing to write to.
    if (error_ == kDatabaseQueryError && mail.GetRowId()) unwritten_.KeepStage(*mail.GetRowId(), stage);
}

bool TLaterEmailMan::Claim(const TEmail& mail) {
    error_ = 0;
    // A claim Unclaim could not clear is still this run's in the row, so it counts as taken
    // without a statement.
    if (mail.GetRowId() && unwritten_.TakeClaim(*mail.GetRowId())) return true;
    // Changes the row only while it is unclaimed: a claim held by any run leaves Changes() at 0,
    // giving false with error 0.
    return ChangeQueued(mail, "claim = ?1", " AND claim IS NULL", RunClaim());
}

void TLaterEmailMan::Unclaim(const TEmail& mail) {
    ChangeQueued(mail, "claim = NULL", " AND claim = ?1", RunClaim());
    if (error_ == kDatabaseQueryError && mail.GetRowId()) unwritten_.KeepClaim(*mail.GetRowId());
}

void TLaterEmailMan::ReleaseClaims() {
    error_ = 0;
    Run([](SqliteDatabase& db) { db.Execute("UPDATE later SET claim = NULL WHERE claim IS NOT NULL;"); });
}

void TLaterEmailMan::WriteKeptStages() {
    // A last try for the stages this run could not write, lest the next run send those mails again.
    for (const auto& [rowId, stage] : unwritten_.Stages())
        database_.Run([&, id = rowId, value = stage](SqliteDatabase& db) {
            db.Execute("UPDATE later SET stage = ? WHERE id = ?;", {static_cast<int64_t>(value), id});
        });
}

}  // namespace juv
