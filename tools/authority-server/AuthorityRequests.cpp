#include "AuthorityRequests.h"

namespace juv {

namespace {

constexpr std::string_view kFrameBefore = "<html>\n<body><pre id=a>";
constexpr std::string_view kFrameAfter = "</pre>\n</body></html>\n";
static_assert(kFrameBefore.size() == 23 && kFrameAfter.size() == 22, "the program cuts the frame by position");

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::string Frame(std::string_view usefulText) {
    std::string answer(kFrameBefore);
    answer += usefulText;
    answer += kFrameAfter;
    return answer;
}

}  // namespace

AuthorityRequests::AuthorityRequests(AuthorityFolder& folder) {
    words_ = {
        {"IMPCER", [&folder](std::string_view) { return folder.RootText(); }},
        {"IMPCRL", [&folder](std::string_view) { return JoinLines(folder.RevocationList()); }},
    };
}

std::optional<std::string> AuthorityRequests::Answer(std::string_view request) const {
    // The longest word that starts the request: words differ in length ("REVMAI00").
    const std::pair<std::string, Handler>* match = nullptr;
    for (const auto& word : words_)
        if (request.starts_with(word.first) && (match == nullptr || word.first.size() > match->first.size()))
            match = &word;
    if (match == nullptr) return std::nullopt;
    return Frame(match->second(request.substr(match->first.size())));
}

}  // namespace juv
