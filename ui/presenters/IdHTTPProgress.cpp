/*
 * Runs a download through HttpClient and reports its progress. The client is given this object as
 * its progress sink, so the client's Work calls lead to SetProgress and the bound listener.
 */
#include "ui/presenters/IdHTTPProgress.h"

namespace juv {

TIdHTTPProgress::TIdHTTPProgress(DownloadOptions options, HttpOptions httpOptions)
    : client_(httpOptions), options_(options) {}

void TIdHTTPProgress::DownloadFile(const std::string& url, const std::string& path) {
    SetProgress(0);
    expectedSize_ = 0;
    // Progress and the announced size are reset before the transfer starts, so a listener never
    // sees a percent left over from an earlier download.
    client_.Download(url, path, options_, this);
}

void TIdHTTPProgress::HandleWorkBegin(int64_t announced) { expectedSize_ = announced; }

void TIdHTTPProgress::HandleWork(int64_t soFar) {
    // For example, 50,000 bytes of an announced 200,000 gives 25; with no size announced the
    // percent stays where it was.
    if (expectedSize_ != 0) SetProgress(static_cast<int32_t>(soFar * 100 / expectedSize_));
}

void TIdHTTPProgress::HandleWorkEnd() {
    expectedSize_ = 0;
    SetProgress(100);
}

void TIdHTTPProgress::SetOnProgress(ProgressHandler handler) {
    std::lock_guard lock(handlerMutex_);
    onProgress_ = std::move(handler);
}

void TIdHTTPProgress::SetProgress(int32_t percent) {
    progress_ = percent;
    // The listener runs under the mutex, so a rebinding waits for a call under way; the listener
    // must not call SetOnProgress itself.
    std::lock_guard lock(handlerMutex_);
    if (onProgress_) onProgress_(*this);
}

}  // namespace juv
