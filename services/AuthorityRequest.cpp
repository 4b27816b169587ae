/*
 * Builds a request's address on the deployment's base address, fetches it through the caller's
 * client and cuts the fixed frame off the answer. SplitAnswerLines then breaks a multi-line useful
 * text into its lines.
 */
#include "services/AuthorityRequest.h"

#include "platform/Deployment.h"
#include "platform/Text.h"

namespace juv {

namespace {

constexpr size_t kFrameBefore = 23;
constexpr size_t kFrameAfter = 22;

}  // namespace

std::string AuthorityRequestUrl(std::string_view request) {
    return GetDeploymentValue(Deployment::MakerBaseAddress) + "JUV/index.php?request=" + PercentEncode(request);
}

std::string AuthorityUsefulText(std::string_view answer) {
    const std::u16string units = Utf8ToUtf16(answer);
    if (units.size() <= kFrameBefore + kFrameAfter) return "";
    // An answer of 50 UTF-16 units keeps substr(23, 50 - 23 - 22) = substr(23, 5), so units 23 to
    // 27.
    return Utf16ToUtf8(std::u16string_view(units).substr(kFrameBefore, units.size() - kFrameBefore - kFrameAfter));
}

std::string AuthorityRequest(const HttpClient& client, std::string_view request) {
    return AuthorityUsefulText(client.Get(AuthorityRequestUrl(request)));
}

std::vector<std::string> SplitAnswerLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        // Example "ab\ncd\n": end is 2, so "ab" is kept and 3 characters are dropped; then "cd"
        // and 3 more, and the loop stops on the empty rest.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

}  // namespace juv
