// juv-authority-server: a local stand-in for the maker's server, for the tests and the demo. It keeps
// its root and recovery keys, their certificates, the revocation list and the certificates it signed in
// FOLDER (made on first start), answers
// GET /JUV/index.php?request=WORD... over HTTPS with the given TLS certificate, serves the update
// archives of FOLDER/Update/ at GET /JUV/Update/<archive> (UpdateFolder.h) and the help pages at
// GET /JUV/JUV_help_EN.htm and /JUV/JUV_help_FR.htm (HelpPages.h), and prints one line,
//   JUV_MAKER_URL=https://HOST:PORT/ JUV_AUTHORITY_PIN=PIN
// with the values that point the program at it. Port 0 (the default) takes a free port. With
// --until-stdin-closes it stops when its standard input reaches its end, so it never outlives the
// test that started it.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include <httplib.h>

#include "AuthorityFolder.h"
#include "AuthorityRequests.h"
#include "HelpPages.h"
#include "UpdateFolder.h"

namespace {

using namespace juv;

constexpr const char* kUsage =
    "usage: juv-authority-server FOLDER --tls-cert PEM --tls-key PEM [--listen ADDRESS] [--port N]\n"
    "                            [--host NAME] [--until-stdin-closes]\n";

// How long the server waits on a client at each step (TLS handshake, request, answer). The library's
// 5 s dropped the handshakes of clients slowed down on a loaded machine; the tests' clients wait minutes.
constexpr std::chrono::seconds kClientPatience{300};

struct Options {
    std::string folder;
    std::string tlsCert;
    std::string tlsKey;
    std::string listen = "127.0.0.1";
    int port = 0;
    std::string host = "localhost";  // the name in the printed address, the one the TLS certificate holds
    bool untilStdinCloses = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    const std::map<std::string, std::string*> valued = {{"--tls-cert", &options.tlsCert},
                                                        {"--tls-key", &options.tlsKey},
                                                        {"--listen", &options.listen},
                                                        {"--host", &options.host}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--until-stdin-closes") {
            options.untilStdinCloses = true;
        } else if (arg == "--port" && i + 1 < argc) {
            options.port = std::atoi(argv[++i]);
        } else if (valued.contains(arg) && i + 1 < argc) {
            *valued.at(arg) = argv[++i];
        } else if (!arg.starts_with("--") && options.folder.empty()) {
            options.folder = arg;
        } else {
            return false;
        }
    }
    return !options.folder.empty() && !options.tlsCert.empty() && !options.tlsKey.empty() && options.port >= 0 &&
           options.port < 65536;
}

// Sends the archive with its length announced, its first half at once and the rest once the hold is
// lifted (or the client has gone, or the patience is spent).
void SendHeld(httplib::Response& response, std::string archive, std::function<bool()> held) {
    const size_t length = archive.size();
    response.set_content_provider(
        length, "application/zip",
        [archive = std::move(archive), held = std::move(held)](size_t offset, size_t, httplib::DataSink& sink) {
            const size_t half = archive.size() / 2;
            if (offset < half) return sink.write(archive.data() + offset, half - offset);
            const auto giveUp = std::chrono::steady_clock::now() + kClientPatience;
            while (held() && sink.is_writable() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return sink.write(archive.data() + offset, archive.size() - offset);
        });
}

// Stops the server once standard input has ended, also when that happens before it listens.
void StopWhenStdinCloses(httplib::Server& server, const std::atomic<bool>& finished) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    char buffer[256];
    while (!finished)
        if (poll(&in, 1, 100) > 0 && read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    while (!finished) {
        server.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int Serve(const Options& options) {
    AuthorityFolder folder(options.folder);
    const UpdateFolder updates(options.folder, folder);
    const AuthorityRequests requests(folder, updates);
    httplib::SSLServer server(options.tlsCert.c_str(), options.tlsKey.c_str());
    if (!server.is_valid()) {
        std::fprintf(stderr, "juv-authority-server: cannot use the TLS certificate and key\n");
        return 1;
    }
    server.set_read_timeout(kClientPatience);
    server.set_write_timeout(kClientPatience);
    server.set_keep_alive_timeout(kClientPatience.count());
    server.Get("/JUV/index.php", [&requests](const httplib::Request& request, httplib::Response& response) {
        const auto answer = requests.Answer(request.get_param_value("request"));
        if (answer)
            response.set_content(*answer, "text/html; charset=UTF-8");
        else
            response.status = 400;
    });
    server.Get(R"(/JUV/Update/([^/]+))", [&updates](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.matches[1].str();
        auto archive = updates.Archive(name);
        if (!archive)
            response.status = 404;
        else if (updates.IsHeld(name))
            SendHeld(response, std::move(*archive), [&updates, name] { return updates.IsHeld(name); });
        else
            response.set_content(*archive, "application/zip");
    });
    server.Get(R"(/JUV/([^/]+))", [](const httplib::Request& request, httplib::Response& response) {
        const auto page = HelpPage(request.matches[1].str());
        if (page)
            response.set_content(std::string(*page), "text/html; charset=UTF-8");
        else
            response.status = 404;
    });
    const int port = options.port == 0 ? server.bind_to_any_port(options.listen)
                                       : (server.bind_to_port(options.listen, options.port) ? options.port : -1);
    if (port <= 0) {
        std::fprintf(stderr, "juv-authority-server: cannot listen on %s\n", options.listen.c_str());
        return 1;
    }
    std::printf("JUV_MAKER_URL=https://%s:%d/ JUV_AUTHORITY_PIN=%s\n", options.host.c_str(), port,
                folder.Pin().c_str());
    std::fflush(stdout);

    std::atomic<bool> finished{false};
    std::thread watcher;
    if (options.untilStdinCloses) watcher = std::thread(StopWhenStdinCloses, std::ref(server), std::cref(finished));
    const bool served = server.listen_after_bind();
    finished = true;
    if (watcher.joinable()) watcher.join();
    return served ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);  // a client that leaves mid-answer must not end the server
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        return Serve(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "juv-authority-server: %s\n", e.what());
        return 1;
    }
}
