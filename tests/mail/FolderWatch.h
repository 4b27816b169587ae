// The names of the entries made in a folder while a watch lasts, as the kernel reports them (inotify):
// a file that lived only for a moment is seen too.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mailtest {

class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0 || inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
            if (fd_ >= 0) close(fd_);
            throw std::runtime_error("cannot watch " + folder);
        }
    }
    ~FolderWatch() { close(fd_); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // The names made since the watch began that start with the prefix, in their order.
    std::vector<std::string> Made(std::string_view prefix = "") {
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t length; (length = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (const char* p = buffer; p < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len > 0) made_.emplace_back(event->name);
                p += sizeof(inotify_event) + event->len;
            }
        }
        std::vector<std::string> names;
        for (const std::string& name : made_)
            if (name.starts_with(prefix)) names.push_back(name);
        return names;
    }

private:
    int fd_;
    std::vector<std::string> made_;
};

}  // namespace mailtest
