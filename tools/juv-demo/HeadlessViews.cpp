#include "HeadlessViews.h"

#include "platform/Exception.h"

namespace juvdemo {

void UnattendedDialogs::ShowMessage(const std::string& text) { throw juv::InterfaceError(text); }

juv::Answer UnattendedDialogs::Ask(const std::string& text, bool) { throw juv::InterfaceError(text); }

std::optional<std::string> UnattendedDialogs::PickSaveFile(const std::string&) { return std::nullopt; }

std::optional<std::string> UnattendedDialogs::PickOpenFile() { return std::nullopt; }

std::optional<std::string> UnattendedDialogs::PickFolder() { return std::nullopt; }

bool NoCertificateImport::ImportOwnCertificate(const std::string&) { return false; }

void RecordedMailView::ShowPaneLabel(juv::PaneLabel label, const std::optional<std::string>& text) {
    if (text)
        labels[label] = *text;
    else
        labels.erase(label);
}

std::string RecordedMailView::Label(juv::PaneLabel label) const {
    const auto found = labels.find(label);
    return found == labels.end() ? std::string() : found->second;
}

}  // namespace juvdemo
