/*
 * Creates and reads the salt file. Create writes 32 random bytes as hexadecimal with mode 0400 and
 * primes the cache; Read serves that cache or fills it from the file's first line.
 */
#include "services/SaltFile.h"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "crypto/RandomClass.h"
#include "crypto/SecureMemory.h"
#include "platform/Exception.h"
#include "platform/LineFile.h"
#include "services/Converter.h"

namespace juv {

namespace {

constexpr uint32_t kSaltBytes = 32;
constexpr mode_t kSaltFileMode = 0400;

}  // namespace

bool SaltFile::Exists() const {
    std::error_code ignored;
    return std::filesystem::exists(path_, ignored);
}

int32_t SaltFile::Create() {
    uint8_t salt[kSaltBytes];
    WipeOnExit wipeSalt(salt);
    RandomClass random;
    random.GetBytes(kSaltBytes, salt);
    // A random or converter failure returns its code before anything is written.
    if (random.GetError() != 0) return random.GetError();
    TConverter converter;
    std::string text = converter.BytesToHex(salt);
    if (converter.GetError() != 0) return converter.GetError();
    if (const auto error = WriteLineFile(path_, {text}, {.mode = kSaltFileMode}))
        throw SettingsError("Cannot create file \"" + path_ + "\". " + error.message());
    cache_ = std::move(text);
    return 0;
}

std::string SaltFile::Read() {
    // Checked before the cache, so a deleted file reads as an empty string even after a cached
    // read.
    if (!Exists()) return "";
    // Read once: later calls give the cached text even if the file changes.
    if (cache_.empty()) {
        std::vector<std::string> lines;
        if (const auto error = ReadLineFile(path_, lines))
            throw SettingsError("Cannot open file \"" + path_ + "\". " + error.message());
        // An empty file leaves the cache empty, so the next Read opens the file again.
        if (!lines.empty()) cache_ = lines[0];
    }
    return cache_;
}

void SaltFile::KeepReadOnly() const { ::chmod(path_.c_str(), kSaltFileMode); }

}  // namespace juv
