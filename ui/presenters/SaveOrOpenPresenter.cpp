/*
 * Decides whether a decrypted attachment is opened or saved, and deletes the plain file when it is
 * saved or cancelled. The plain path comes from the encrypted attachment's name. A file is judged
 * runnable by its extension, or else by magic bytes near the start of its first 512 bytes, and a
 * runnable file is always saved instead of opened. Open hands the desktop a copy in the private
 * opened-copies folder and leaves the plain file in place. Save copies the plain file to the path
 * the user picks and then deletes it, even when the picker was cancelled.
 */
#include "ui/presenters/SaveOrOpenPresenter.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>

#include "crypto/FileIO.h"
#include "crypto/SecureMemory.h"
#include "platform/Exception.h"
#include "platform/PrivateTemp.h"
#include "platform/SafeFileName.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"
#include "ui/presenters/PlainAttachments.h"

namespace juv {

namespace {

constexpr int32_t kErrorFileMissing = -23004;
constexpr int32_t kErrorCannotDelete = -12344;
// PlainPath removes this suffix by its length alone and never checks that the name ends with it.
constexpr std::string_view kContainerExtension = ".jvf";

// Extensions that a desktop may run rather than show, lower case.
constexpr auto kRunnableExtensions = std::to_array<std::string_view>({
    "appimage", "bash", "bat",  "bin", "cmd",    "com", "command", "cpl", "csh", "deb", "desktop", "elf", "exe", "fish",
    "hta",      "jar",  "jnlp", "js",  "kdelnk", "ko",  "ksh",     "lnk", "lua", "msi", "out",     "php", "pif", "pl",
    "ps1",      "py",   "pyc",  "pyw", "rb",     "rpm", "run",     "scr", "sh",  "so",  "tcl",     "vbs", "wsf", "zsh",
});

// Content that runs whatever the file's name: a script, an ELF or a Windows program, and what the
// desktop's type database takes for a desktop entry or a Java Web Start file, which it would launch.
struct Magic {
    std::string_view bytes;
    size_t lastOffset;  // the bytes may start anywhere from 0 to here
};
// Only the first occurrence of each magic is compared with its lastOffset. For example, "[Desktop
// Entry]" starting at byte 20 counts, but one first found at byte 40 does not.
constexpr auto kRunnableContent = std::to_array<Magic>({
    {"#!", 0},
    {"\x7f"
     "ELF",
     0},
    {"MZ", 0},
    {"[Desktop Entry]", 32},
    {"[Desktop Action", 0},
    {"[KDE Desktop Entry]", 0},
    {"# Config File", 0},
    {"# KDE Config File", 0},
    {"<jnlp", 256},
});

// Returns the text after the last dot, lowered byte by byte. "Report.PDF" gives "pdf", "a.tar.GZ"
// gives "gz", and a name with no dot, or one that ends with a dot, gives "".
std::string LowerExtension(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return "";
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The plain file's first bytes, through a stream whose buffer is wiped, and wiped in their turn.
Wiped<std::string> FileStart(const std::string& path, size_t bytes) {
    CFile in(path.c_str(), "rb");
    Wiped<std::string> start = std::string(bytes, '\0');
    // A file that cannot be opened gives an empty start. Otherwise the string shrinks to the count
    // ReadFull returned, so a 10-byte file yields 10 bytes.
    start.get().resize(in ? in.ReadFull(start.get().data(), bytes) : 0);
    return start;
}

bool IsRunnable(const std::string& name, const std::string& plain) {
    const std::string extension = LowerExtension(name);
    // A matching extension decides alone, without the file being read.
    if (std::find(kRunnableExtensions.begin(), kRunnableExtensions.end(), extension) != kRunnableExtensions.end())
        return true;
    const Wiped<std::string> start = FileStart(plain, 512);
    // A start shorter than a magic's bytes has no match for it.
    return std::any_of(kRunnableContent.begin(), kRunnableContent.end(), [&](const Magic& magic) {
        const size_t at = start.get().find(magic.bytes);
        return at != std::string::npos && at <= magic.lastOffset;
    });
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at the plain path counts as not a regular
    // file. An empty path is refused before any call.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Logs the code's text, then throws that same text as an InterfaceError.
[[noreturn]] void Raise(LogSink& log, int32_t code) {
    const std::string text = GetErrorText(code);
    log.Log(text);
    throw InterfaceError(text);
}

}  // namespace

std::string SaveOrOpenPresenter::PlainPath(const AttachmentFile& file) {
    const std::string name = SafeBaseName(file.attachmentName, "");
    // A name no longer than ".jvf" leaves nothing and gives "", which IsRegularFile then refuses.
    // For example, "a.pdf.jvf" gives the folder followed by "a.pdf".
    if (name.size() <= kContainerExtension.size()) return "";
    return file.folder + name.substr(0, name.size() - kContainerExtension.size());
}

SaveOrOpenTexts SaveOrOpenPresenter::FormShow(const AttachmentFile& file) const {
    const TLanguage& language = CurrentLanguage();
    return {language.Get(Text::openFilePrompt) + file.fileName, language.Get(Text::fileActionQuestion),
            language.Get(Text::openButton), language.Get(Text::saveButton), language.Get(Text::cancelButton)};
}

void SaveOrOpenPresenter::ButtonOKClick(const AttachmentFile& file, bool openChosen) {
    const std::string plain = PlainPath(file);
    // Both ways depend on this check, so each one works on an existing regular file.
    if (!IsRegularFile(plain)) Raise(log_, kErrorFileMissing);
    // Both the sender's name, made safe, and the plain file's content are judged. A runnable file
    // falls through to Save even when Open was chosen.
    if (openChosen && !IsRunnable(SafeBaseName(file.fileName), plain))
        Open(file, plain);
    else
        Save(file, plain);
}

void SaveOrOpenPresenter::Open(const AttachmentFile& file, const std::string& plain) {
    const std::string name = SafeBaseName(file.fileName);
    const std::string copy = OpenedCopiesFolder() + name;
    // The copy leaves the plain file where it is. Open deletes nothing here.
    CopyToPrivateFile(plain, copy);
    shell_.OpenFile(copy, ShowShellFailure(dialogs_, name));
}

void SaveOrOpenPresenter::Save(const AttachmentFile& file, const std::string& plain) {
    // A picker that returns nothing skips the copy but still reaches the delete below. When
    // copy_file fails it throws before the delete.
    if (const auto target = dialogs_.PickSaveFile(SafeBaseName(file.fileName)))
        std::filesystem::copy_file(plain, *target, std::filesystem::copy_options::overwrite_existing);
    std::error_code error;
    // remove returns false when there was nothing to remove, so a file that is already gone raises
    // the cannot-delete text too.
    if (!std::filesystem::remove(plain, error) || error) Raise(log_, kErrorCannotDelete);
}

void SaveOrOpenPresenter::ButtonCancelClick(const AttachmentFile& file) {
    std::error_code ignored;
    // Errors are ignored here: an empty path or a file already gone is no failure on cancel.
    std::filesystem::remove(PlainPath(file), ignored);
}

}  // namespace juv
