// The contact lists of the installed mail programs, offered when an account certificate is sent.
// Thunderbird's address book is only ever read; Outlook does not exist on this system.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "services/LogSink.h"

namespace juv {

// The addresses of the first Thunderbird profile's address book: those of abook.mab, found by plain
// text transformations (the lines after the first 24, cut at "=", "(" and ")"), each line with an "@"
// and neither "<" nor a blank, in the reverse of the file's order (a file of at most 24 lines gives
// none); without abook.mab, the primary addresses of abook.sqlite, opened read-only as a file nothing
// changes. Nothing when neither file exists. An abook.mab that cannot be read throws Exception with
// the language text asking to close Thunderbird; a damaged abook.sqlite throws SqliteError. The trace
// lines go to the log.
std::optional<std::vector<std::string>> ReadThunderbirdAddressBook(LogSink& log);

// Outlook's contacts: always throws Exception "Outlook is not available on this system".
std::string OutlookContact();

}  // namespace juv
