// The four local mail stores: the mails sent (TSentEmailMan), the drafts (TDraftsEmailMan), the program
// mails received, so that the inbox reads offline (TInboxEmailMan), and the queue of mails composed
// offline or being sent (TLaterEmailMan). Each keeps a mail as it travels: the addresses, the subject tag
// and the ".jvf" containers of its body and attached files. Each store has its folder (JUV/SentMails,
// Drafts, Inbox, Later under the data root; 0700) with its database (sentmails.db, drafts.db, inbox.db,
// later.db; 0600) of one table, whose row names the containers: `body` the body's, `attachmentfile`
// the others, each followed by ";" (the queue writes their full paths). The queue gives a mail back
// still encrypted, ready to be sent; the others decrypt its body in the private temporary folder.
//
// Each mail keeps its containers in a folder of its own below the store's folder (StoreFolders), named
// in its row beside the table's own columns: a received mail's by its key, `digest`, the digest of all
// that its row and its files hold, which a stranger cannot steer onto another mail; the others' by a
// random key, `partsFolder`. So no two mails share a file, whatever names their parts carry: two mails
// of one sender in one second are two mails. Rows that an older version stored have no key and keep
// their files in the store's folder; a received one gets its key when the same mail is stored again.
//
// The sent store and the queue keep each mail's Message-ID (`messageId`): a mail is filed once however
// often its filing is tried again, and queued once. The queue's rows also keep how far the sending went
// (`stage`) and which run is at it (`claim`). Both keep their commits in a write-ahead log, one flush
// each, and move it into their files only at Checkpoint (the queue's worker, between its passes) and
// when the store closes: never while a mail is being sent.
//
// Rows are found again by their id: a loaded mail carries it, and Delete and the drafts' Update act on
// that row alone. A file is created only in its mail's new folder, and deleted with the folder once no
// row names it. Every value reaches SQLite as a bound parameter.
//
// Operations keep their outcome in the last error and write their trace lines to the settings
// object's log; only the user-interface thread uses a store object.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mail/MailDatabase.h"
#include "mail/QueueMemory.h"
#include "mail/QueueStage.h"
#include "mail/StoreFolders.h"

namespace juv {

class MimeMessage;
class TCertManager;
class TEmail;
class TParameters;
class TLaterEmailMan;  // the queue's own members: mail/LaterQueue.h

constexpr int32_t kStoreNoSuchMail = -11270;
constexpr int32_t kStoreAlreadyQueued = -11271;

enum class StoreKind { Sent, Drafts, Inbox, Later };

template <StoreKind kKind>
class TEmailStore {
public:
    // Creates the folder, the database file and its table when missing (and the columns kept beside
    // it), deletes the plain body files a killed run left in the folder and settles the mail folders it
    // left in transit or placed for a row it never committed. Failures stay in the error: -11208 when the
    // folder or the file cannot be made, -11211 when the connection or the table fails; every later
    // operation then fails with -11217. The settings object receives the trace lines, and the
    // correspondents' store ("MailsCert") opens the bodies; both must outlive the store.
    TEmailStore(TParameters& settings, TCertManager& mailsStore) requires(kKind != StoreKind::Later);
    explicit TEmailStore(TParameters& settings) requires(kKind == StoreKind::Later);
    TEmailStore(const TEmailStore&) = delete;
    TEmailStore& operator=(const TEmailStore&) = delete;

    // Stores the message: its parts under the program's container names in a new folder of the mail's
    // own (others are left out and logged, and of two bodies the earlier), moved to its place, then a
    // row. A part whose file cannot be made, or whose name holds other bytes (two parts of one name),
    // or a folder that cannot be moved to its place, throws MailError; nothing of the mail stays
    // whenever no row is added (-11217 when the statement fails), but a folder that could not be moved,
    // which the next open settles. The queue stores no second mail of a Message-ID it holds already, and
    // reports -11271; the sent store none either, and reports nothing (a filing tried again); the inbox
    // no second mail of a key it holds, silently (it meets its mails at every listing). Once the mail is
    // filed, the sent store deletes the Parameters folder's copies of the parts made for sending (-12344
    // when one stays). The queue keeps the message's Message-ID with the row, a new one when it has none.
    void Insert(const MimeMessage& message);
    // Rewrites the previous draft's row (its id; without one, its date and sender) with the message, in a
    // new folder, and deletes the previous version's parts. When that row is gone the message becomes a
    // new draft. Parts as by Insert.
    void Update(const MimeMessage& message, const TEmail& previous) requires(kKind == StoreKind::Drafts);
    // Deletes the mail's row (its id; without one, every row of its date and sender, but in the inbox
    // none) and then its files, the body's container included (of a row without a folder of its own,
    // those no other row names). An unflushed delete from the sent store or the queue may come back
    // after a crash of the system (SqliteCommit): only where that is harmless.
    void Delete(const TEmail& mail, SqliteCommit commit = SqliteCommit::Flushed);

    // The number of the account's mails: the sent and drafts stores select the sender exactly; the
    // inbox the rows whose To list holds the address as a whole item, letter case aside. -1 with
    // -11217 on failure.
    int32_t Count(const std::string& address) requires(kKind != StoreKind::Later);
    int32_t Count() requires(kKind == StoreKind::Later);

    // The mail at the index (from 0, oldest first) of the account's selection, as Count selects them,
    // with its row id, decrypted for the account with the salt; the decryption's outcome stays in the
    // mail's own error. An index with no mail (negative, or at the count or past it) gives an empty
    // mail and -11270; a failing statement or a row whose date is not "DDMMYYYYhhmmss" -11217 and the
    // mail as far as it was read. Throws SystemError when the private temporary folder cannot be had.
    std::unique_ptr<TEmail> Load(int32_t index, const std::string& address,
                                 const std::string& salt) requires(kKind != StoreKind::Later);
    // The mail of that row id, as Load gives it, when the row is one of the account's selection; else
    // an empty mail and -11270.
    std::unique_ptr<TEmail> LoadRow(int64_t rowId, const std::string& address,
                                    const std::string& salt) requires(kKind != StoreKind::Later);
    // The queue's mail at the index, still encrypted: its attachments are the containers' full paths,
    // the body's first, as the mail goes out.
    std::unique_ptr<TEmail> Load(int32_t index) requires(kKind == StoreKind::Later);
    // The queued mail of the Message-ID, as Load gives it; an empty mail and -11270 when none.
    std::unique_ptr<TEmail> LoadQueued(const std::string& messageId) requires(kKind == StoreKind::Later);

    // Whether a mail of the Message-ID is filed; false with -11217 when the store cannot tell.
    bool HoldsMessageId(const std::string& messageId) requires(kKind == StoreKind::Sent);
    // Moves the commits of the store's write-ahead log into its file, as far as no reading holds them
    // back, and waits for nothing (a store on a rollback journal has none); a failure leaves them to
    // the next. The log then starts again at the next commit.
    void Checkpoint();

    // The To list ("a;b;") of the mail Load gives at that index; "" with -11270 or -11217.
    std::string GetRecipientAddresses(int32_t index, const std::string& address) requires(kKind == StoreKind::Sent);
    // The store's folder, ending with "/"; each mail's containers lie in a folder of its own below it
    // (GetFolder(mail)), but those of a row an older version stored.
    std::string GetFolder() const requires(kKind != StoreKind::Later) { return folder_; }
    // The folder, ending with "/", where the containers of the mail that Load gave lie.
    std::string GetFolder(const TEmail& mail) requires(kKind != StoreKind::Later);
    // The row id of the mail that Insert stored of that received message; none when it holds none.
    std::optional<int64_t> FindReceived(const MimeMessage& message) requires(kKind == StoreKind::Inbox);

    int32_t GetError() const { return error_; }
    std::string GetErrorMessage() const;

private:
    friend class TLaterEmailMan;

    TEmailStore(TParameters& settings, TCertManager* mailsStore);
    // Insert, or with the previous draft Update; a queued row claimed for this run when claimed.
    void Save(const MimeMessage& message, int traceNumber, const TEmail* previous, bool claimed = false);
    // Whether a row holds the Message-ID; throws as the statement does.
    bool HoldsId(SqliteDatabase& db, const std::string& messageId) const;
    // Whether a row may be added for the mail of that key (the inbox) or Message-ID (the sent store and
    // the queue): false with -11217 without a connection or when the look-up fails, and false (the
    // queue: with -11271) for a mail held already.
    bool IsNew(const std::string& key, const std::string& messageId);
    // What this store's own writes make stale.
    void Changed();
    // The folder of a mail's containers by the key its row names.
    std::string FolderOfKey(const std::string& key) const;
    // The columns of the row at the index of the account's selection, its statement stepped there; none
    // when there is no such row.
    std::optional<SqliteStatement> RowAt(SqliteDatabase& db, int32_t index, const std::string& address,
                                         std::string_view columns);
    // The same by the list of the selection's ids, read again when another connection changed the table.
    std::optional<SqliteStatement> ListedRow(SqliteDatabase& db, int32_t index, const std::string& address,
                                             std::string_view columns);
    // Reads the columns of the row that `locate` steps to with `read`; false with -11270 when there is no
    // such row, or with -11217 when a statement or `read` fails.
    template <class Locate, class Read>
    bool ReadRow(Locate&& locate, std::string_view columns, Read&& read);
    // The same for the row at the index of the account's selection.
    template <class Read>
    bool ReadAt(int32_t index, const std::string& address, std::string_view columns, Read&& read);
    // The mail of the row that `locate` steps to, as Load gives it.
    template <class Locate>
    std::unique_ptr<TEmail> LoadFound(Locate&& locate, const std::string& address, const std::string& salt);
    int32_t CountRows(const std::string& address);
    // The ids of the account's selection, oldest first, with the data version they were read at: the
    // list kept, or read anew. Paging through a list reads it once.
    const std::vector<int64_t>& SelectedIds(SqliteDatabase& db, const std::string& address);
    // Runs the body's statements; false with -11217 when they fail or there is no connection.
    template <class Body>
    bool Run(Body&& body) {
        if (database_.Run(std::forward<Body>(body))) return true;
        error_ = kDatabaseQueryError;
        return false;
    }

    TParameters& settings_;
    TCertManager* mailsStore_;
    std::string folder_;
    std::string databasePath_;
    StoreFolders folders_;
    MailDatabase database_;
    int32_t error_ = 0;
    // The last selection read, kept while no write of this store and no other connection's commit
    // (the database's data version) changed the table.
    struct Selected {
        bool valid = false;
        std::string address;
        int64_t version = 0;
        std::vector<int64_t> ids;
    } selected_;
    // The columns a mail is loaded from: the table's, then its folder's key.
    std::string rowColumns_;
    // The row and the folder of the mail loaded last, until this store writes.
    struct Loaded {
        std::optional<int64_t> rowId;
        std::string folder;
    } loaded_;
    // The queue's: what this run could not write to its rows.
    QueueMemory unwritten_;
};

using TSentEmailMan = TEmailStore<StoreKind::Sent>;
using TDraftsEmailMan = TEmailStore<StoreKind::Drafts>;
using TInboxEmailMan = TEmailStore<StoreKind::Inbox>;

extern template class TEmailStore<StoreKind::Sent>;
extern template class TEmailStore<StoreKind::Drafts>;
extern template class TEmailStore<StoreKind::Inbox>;
extern template class TEmailStore<StoreKind::Later>;

}  // namespace juv
