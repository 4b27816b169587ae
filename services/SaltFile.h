// The salt file "juv_salt.txt": the salt of every password-derived key, 64 upper-case hexadecimal
// characters on its one line, written once and kept read-only (0400). Read once, then kept.
#pragma once

#include <cstdint>
#include <string>

namespace juv {

class SaltFile {
public:
    explicit SaltFile(std::string path) : path_(std::move(path)) {}

    const std::string& GetPath() const { return path_; }
    bool Exists() const;
    // Writes a new random salt; 0, or the random source's or the converter's code with nothing written.
    // Throws Exception when the file cannot be written.
    int32_t Create();
    // The salt text, read from the file at the first call after the file was made or Reload; "" while
    // the file does not exist. Throws Exception when the file cannot be read.
    std::string Read();
    // The next Read reads the file again.
    void Reload() { cache_.clear(); }
    // Read-only again (0400); a failure changes nothing.
    void KeepReadOnly() const;

private:
    std::string path_;
    std::string cache_;
};

}  // namespace juv
