#include "mail/MailDatabase.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/DataRoot.h"

namespace juv {

namespace {

constexpr mode_t kDatabaseFileMode = 0600;

// Creates the file empty when it is missing; false when it neither exists nor can be made.
bool CreateEmptyFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kDatabaseFileMode);
    if (fd < 0) return errno == EEXIST;
    ::close(fd);
    return true;
}

}  // namespace

int32_t MailDatabase::Open(const std::string& folder, const std::string& path, std::string_view createTable) {
    bool created = false;
    if (CreatePrivateFolder(folder, created) || !CreateEmptyFile(path)) return kDatabaseFileError;
    try {
        db_ = std::make_unique<SqliteDatabase>(path);
        if (db_->QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type='table'").value_or(0) == 0)
            db_->Execute(createTable);
    } catch (const std::exception&) {
        db_.reset();
        return kDatabaseConnectionError;
    }
    return 0;
}

}  // namespace juv
