/*
 * Collects the e-mail addresses of a Thunderbird profile's address book, preferring the Mork text
 * file abook.mab and falling back to the SQLite file abook.sqlite; Outlook's contacts are only an
 * error. The Mork reader drops the header lines, rewrites the rest with a fixed replacement table,
 * splits it into lines and keeps those that look like bare addresses.
 */
#include "mail/OutlookContacts.h"

#include "mail/EmailBoxManagement.h"
#include "platform/Exception.h"
#include "platform/ForeignText.h"
#include "platform/SqliteDatabase.h"
#include "services/Language.h"
#include "services/OperationTrace.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <utility>

namespace juv {

namespace {

constexpr int kTraceReadThunderbirdAddressBook = 90;

// The header of a Mork file, before its first contact.
constexpr size_t kMorkHeaderLines = 24;

// Applied in this order to the whole text, each on every occurrence.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kMorkReplacements = {{
    {"@$$", ""},
    {"{@", ""},
    {"}@", ""},
    {"=", "=\n"},
    {")", "\n"},
    {"(", "\n"},
    {"\\", ""},
    {"/", ""},
}};

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Searching again from the end of the inserted text keeps a replacement that contains its own
// pattern from being replaced again: with "=" to "=\n", "a=b" becomes "a=\nb" and the loop stops.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A text ending in a newline yields a last empty line, and an empty text yields a single empty
// line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

bool Exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

std::vector<std::string> MorkAddresses(const std::string& path) {
    std::vector<std::string> lines;
    if (ReadUtf8Lines(path, lines)) throw MailError(CurrentLanguage().Get(Text::closeThunderbird));
    if (lines.size() <= kMorkHeaderLines) return {};
    std::string text;
    for (size_t i = kMorkHeaderLines; i < lines.size(); ++i) text += lines[i] + "\n";
    for (const auto& [from, to] : kMorkReplacements) ReplaceAll(text, from, to);
    const std::vector<std::string> pieces = SplitLines(text);
    // The last piece first, as the reader has always listed them.
    std::vector<std::string> addresses;
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece)
        if (Contains(*piece, "@") && !Contains(*piece, "<") && !Contains(*piece, " ")) addresses.push_back(*piece);
    return addresses;
}

// Rows come in rowid order, and empty values are skipped.
std::vector<std::string> SqliteAddresses(const std::string& path) {
    SqliteDatabase database(path, SqliteAccess::ReadOnlyImmutable);
    SqliteStatement rows = database.Prepare("SELECT value FROM properties WHERE name = ? ORDER BY rowid",
                                            {std::string("PrimaryEmail")});
    std::vector<std::string> addresses;
    while (rows.Step())
        if (std::string address = rows.ColumnText(0); !address.empty()) addresses.push_back(std::move(address));
    return addresses;
}

}  // namespace

std::optional<std::vector<std::string>> ReadThunderbirdAddressBook(LogSink& log) {
    OperationTrace trace(log, kTraceReadThunderbirdAddressBook);
    const std::string profile = ThunderbirdProfileFolder();
    std::optional<std::vector<std::string>> addresses;
    // abook.mab wins even when abook.sqlite also exists; when neither exists the result stays
    // empty.
    if (Exists(profile + "abook.mab"))
        addresses = MorkAddresses(profile + "abook.mab");
    else if (Exists(profile + "abook.sqlite"))
        addresses = SqliteAddresses(profile + "abook.sqlite");
    // Not reached when a reader throws.
    trace.End();
    return addresses;
}

std::string OutlookContact() { throw MailError("Outlook is not available on this system"); }

}  // namespace juv
