// The update this server publishes: the archives of FOLDER/Update/, served at /JUV/Update/<archive>.
// A program file named NAME is updated by the archive NAME less its extension + ".zip", which holds
// the new file under NAME ("Dravelin.zip" holds "Dravelin"). The digests are those of the files in
// the archives as they lie now, signed by the root on request; a file NAME.dowupd in the folder, when
// present, is answered in their place, as a maker's published answer (the tests' wrong ones). A file
// ARCHIVE.hold holds that archive's transfer halfway until it is removed (the tests' slow download).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "AuthorityFolder.h"

namespace juv {

class UpdateFolder {
public:
    UpdateFolder(const std::string& authorityFolder, AuthorityFolder& authority);

    // ISUPDA: whether the archive of the name holds a file other than the one of this SHA-256
    // (hexadecimal, either case).
    bool HasUpdate(std::string_view digestHex, std::string_view name) const;
    // DOWUPD: the file's SHA-256 in upper-case hexadecimal, then the root's signature of those 32 bytes
    // in 128 bytes (zero-filled) as 256 hexadecimal characters; "" when there is no such file.
    std::string DigestAndSignature(std::string_view name) const;
    // The bytes of an archive of the folder; nothing for a name that is not one (a path, a hidden file).
    std::optional<std::string> Archive(std::string_view archiveName) const;
    // Whether the archive's transfer is to stop halfway for now.
    bool IsHeld(std::string_view archiveName) const;

private:
    // The SHA-256 of the file in its archive, upper-case hexadecimal; nothing without one.
    std::optional<std::string> DigestHex(std::string_view name) const;

    std::string folder_;
    AuthorityFolder& authority_;
};

}  // namespace juv
