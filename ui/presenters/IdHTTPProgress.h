// The download client of the updater: fetches an address into a file and keeps its progress in percent
// of the size the server announced, telling a listener (the main window's progress bar) each time it
// changes. The download may run on a worker: the listener is then told on that thread, and the
// user-interface thread may bind it or stop the client meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/HttpClient.h"

namespace juv {

class TIdHTTPProgress : public DownloadProgress {
public:
    using ProgressHandler = std::function<void(TIdHTTPProgress&)>;

    explicit TIdHTTPProgress(DownloadOptions options = {}, HttpOptions httpOptions = {});

    // Progress 0, then the address's bytes into the file (see HttpClient::Download: HTTPS only, the
    // size limit, the time-outs); the file's folder must exist. Failures throw HttpException, and so
    // does a stopped client (Stopped), leaving no file.
    void DownloadFile(const std::string& url, const std::string& path);
    // From any thread: ends the download under way at once and refuses every later one.
    void Stop() { stopped_ = true; }

    // The size announced at the start of the transfer under way; 0 when none.
    void HandleWorkBegin(int64_t announced);
    // The percent of the announced size received so far; nothing when no size was announced.
    void HandleWork(int64_t soFar);
    // The transfer is complete: 100.
    void HandleWorkEnd();

    void SetOnProgress(ProgressHandler handler);
    // Stores the percent and tells the listener, on the calling thread.
    void SetProgress(int32_t percent);
    int32_t GetProgress() const { return progress_; }

private:
    void WorkBegin(int64_t announced) override { HandleWorkBegin(announced); }
    void Work(int64_t soFar) override { HandleWork(soFar); }
    void WorkEnd() override { HandleWorkEnd(); }
    bool Stopped() const override { return stopped_; }

    HttpClient client_;
    DownloadOptions options_;
    std::atomic<int32_t> progress_ = 0;
    int64_t expectedSize_ = 0;  // on the downloading thread only
    std::atomic<bool> stopped_ = false;
    std::mutex handlerMutex_;  // a show may bind the listener again while a worker tells it
    ProgressHandler onProgress_;
};

}  // namespace juv
