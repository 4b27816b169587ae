// The 8-bit line file: a list of text lines kept whole in one file, the form of the settings file,
// the log, the salt, certificate files and revocation lists. On disk the lines are Windows-1252,
// each ended by CR LF, or UTF-8 behind its byte-order mark when Windows-1252 cannot hold them; in
// memory they are UTF-8.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "crypto/FileIO.h"

namespace juv {

// Reads the whole file into lines (replaced only on success). CR LF, LF and a lone CR each end a line;
// the last line may lack its terminator; an empty file gives no lines. Without a byte-order mark the
// bytes are Windows-1252; after a UTF-8 mark they are UTF-8 (ill-formed parts become U+FFFD), after a
// UTF-16 mark (either order) UTF-16. Returns the system's error (no_such_file_or_directory for a
// missing file); throws nothing.
std::error_code ReadLineFile(const std::string& path, std::vector<std::string>& lines);

// Writes every line followed by CR LF: in Windows-1252 when the code page holds every character and
// the bytes cannot be mistaken for a byte-order mark, else in UTF-8 after the UTF-8 mark.
// The content replaces the target through a TempOutputFile, so a failure leaves the old file as it
// was and no temporary behind; the options default to a synced record of mode 0600. A target whose
// owner-write bit is clear (a file set read-only) is not replaced: permission_denied. A line that
// holds CR or LF reads back as several lines. Returns the system's error; throws nothing.
std::error_code WriteLineFile(const std::string& path, const std::vector<std::string>& lines,
                              const OutputOptions& options = {});

// The lines that a file WriteLineFile wrote with these lines reads back as: a CR or LF inside a line
// ends it there, and an ill-formed UTF-8 part reads back as U+FFFD. Lets a caller check what will be
// stored before it replaces a file.
std::vector<std::string> StoredLines(const std::vector<std::string>& lines);

// The bytes WriteLineFile writes for the lines, and the lines ReadLineFile reads from bytes, for line
// files that are kept in another form (encrypted, or written by the caller). The lines may be plain
// text (a mail's body): no buffer given up on the way keeps a copy of them.
std::string LineFileBytes(const std::vector<std::string>& lines);
std::vector<std::string> LineFileLines(std::string_view bytes);

// Appends the lines to the end of an existing file in the encoding the file has: UTF-8 after its mark,
// otherwise Windows-1252 (where a character outside the code page becomes "?"); an empty file takes
// the encoding WriteLineFile would choose. The file keeps its mode; a missing file is not created
// (no_such_file_or_directory). For files that grow a line at a time, such as the log. Returns the
// system's error; throws nothing.
std::error_code AppendLineFile(const std::string& path, const std::vector<std::string>& lines);
// The same through a descriptor open for appending to the file, whose first bytes (up to three) are
// head: the encoding they tell is taken without reading them again. Adds the bytes written to written.
std::error_code AppendLines(int fd, std::string_view head, const std::vector<std::string>& lines, off_t& written);

}  // namespace juv
