// The queue of mails composed offline or being sent (JUV/Later, later.db): a mail store of the Later
// kind (EmailStores.h: Insert, Count, Load, LoadQueued, Delete, Checkpoint), with what only the queue
// does to its rows: the claimed insert of a mail sent at once, the sending's stage and Message-ID, and
// the claims that keep two sendings off one mail.
#pragma once

#include <string>

#include "mail/EmailStores.h"
#include "mail/QueueStage.h"

namespace juv {

// What the queue keeps of a mail's sending with its row.
struct QueuedSending {
    QueueStage stage = QueueStage::Queued;
    std::string messageId;  // without the angle brackets
};

// Who claims a queued row in this process: another run's claims are told apart from this one's.
const std::string& RunClaim();

class TLaterEmailMan final : public TEmailStore<StoreKind::Later> {
public:
    explicit TLaterEmailMan(TParameters& settings) : TEmailStore(settings) {}
    ~TLaterEmailMan();
    TLaterEmailMan(const TLaterEmailMan&) = delete;
    TLaterEmailMan& operator=(const TLaterEmailMan&) = delete;

    // Insert, the row claimed for this run in the same commit: a mail sent at once, whose sending no
    // other may take up.
    void InsertClaimed(const MimeMessage& message);
    // The sending kept with a loaded queued mail's row; -11270 when that row is gone, -11217 when it
    // cannot be read or holds no stage of the list.
    QueuedSending GetSending(const TEmail& mail);
    // Keeps the stage with the mail's row, unflushed: an end of the program never loses it, a crash of
    // the system may (the mail is then sent once more, with its Message-ID); -11270 when that row is
    // gone, -11217 on failure. A stage that could not be written is kept by this object, given by
    // GetSending and written again then, and at the latest when the object goes.
    void SetStage(const TEmail& mail, QueueStage stage);
    // Claims the loaded queued mail's row for this run before it is sent: false when another run, or
    // another sending of this one, has it (error 0), or with -11217.
    bool Claim(const TEmail& mail);
    // Gives back this run's claim of the row, once its sending stopped short; a claim that could not be
    // given back is kept by this object for the next Claim of the row in this run.
    void Unclaim(const TEmail& mail);
    // Gives back every claim: those a killed run left. Only for a run that holds the data root's lock,
    // before it sends anything.
    void ReleaseClaims();

private:
    // Sets the assignment on the loaded queued mail's row where the condition holds (value is ?1 in both):
    // whether it changed, with -11217 when the statement fails.
    bool ChangeQueued(const TEmail& mail, const std::string& assignment, const std::string& condition,
                      const SqlValue& value, SqliteCommit commit = SqliteCommit::Flushed);
    // Writes the stages kept in unwritten_, as far as the queue takes them.
    void WriteKeptStages();
};

}  // namespace juv
