// The local content server program: serves a server folder over HTTPS on 127.0.0.1 until Ctrl-C.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "Tools/ContentServer/ContentServing.h"

namespace {

const char kUsage[] =
    "Usage: ContentServer [options]\n"
    "Serves a server folder (as the content builder writes it) over HTTPS on 127.0.0.1 at\n"
    "  https://127.0.0.1:<port>/client_api/v1/buckets/<bucket>/content/CDN/<platform>/DefaultPackage/v1.0/<file>\n"
    "logging each request, until Ctrl-C.\n"
    "Options:\n"
    "  --folder <dir>     the server folder (default: the demo content's, " EK_DEMO_SERVER_FOLDER ")\n"
    "  --port <n>         the port; 0 (the default) picks a free one\n"
    "  --bucket <uuid>    the bucket identifier (default: the build's, " EK_CONTENT_BUCKET ")\n"
    "  --platform <name>  the platform folder: PC (default), Android, IPhone or WebGL\n"
    "  --cert <pem>       the server certificate (default: the build's, " EK_SERVER_CERT_FILE ");\n"
    "                     it is also the CA file the player's --ca-file takes\n"
    "  --key <pem>        its private key (default: the build's)\n"
    "  --rate <bytes>     send each answer at that many bytes per second (default: at once)\n"
    "  --help             this text\n";

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "ContentServer: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    ContentServer::ServerSettings settings;
    settings.folder = EK_DEMO_SERVER_FOLDER;
    settings.certFile = EK_SERVER_CERT_FILE;
    settings.keyFile = EK_SERVER_KEY_FILE;
    settings.bucket = EK_CONTENT_BUCKET;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= args.size()) Fail(a.rfind("--", 0) == 0 ? a + " needs a value" : "unknown argument '" + a + "'");
        const std::string& value = args[++i];
        if (a == "--folder") settings.folder = value;
        else if (a == "--cert") settings.certFile = value;
        else if (a == "--key") settings.keyFile = value;
        else if (a == "--bucket") settings.bucket = value;
        else if (a == "--platform") {
            if (value != "PC" && value != "Android" && value != "IPhone" && value != "WebGL") Fail("--platform takes PC, Android, IPhone or WebGL, not '" + value + "'");
            settings.platform = value;
        } else if (a == "--port") {
            std::size_t used = 0;
            int port = -1;
            try {
                port = std::stoi(value, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used != value.size() || port < 0 || port > 65535) Fail("--port takes 0 to 65535, not '" + value + "'");
            settings.port = port;
        } else if (a == "--rate") {
            std::size_t used = 0;
            long long rate = -1;
            try {
                rate = std::stoll(value, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used != value.size() || rate < 0) Fail("--rate takes a number of bytes per second, not '" + value + "'");
            settings.rateBytesPerSecond = rate;
        } else {
            Fail("unknown option '" + a + "'");
        }
    }

    // Ctrl-C and SIGTERM are taken by one thread that stops the server; every other thread blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client that goes away mid-answer must not end the server.
    signal(SIGPIPE, SIG_IGN);

    try {
        ContentServer::Server server(settings, [](const std::string& line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        });
        std::printf("Listening on 127.0.0.1:%d\n", server.Port());
        std::printf("Serving %s at %s\n", settings.folder.c_str(), server.FolderAddress().c_str());
        std::printf("Player options: --content-host 127.0.0.1:%d --bucket %s --ca-file %s\n", server.Port(), settings.bucket.c_str(),
                    settings.certFile.c_str());
        std::printf("Press Ctrl-C to stop.\n");
        std::fflush(stdout);
        std::atomic<bool> signalled{false};
        std::thread watcher([&server, &signalled, stopSignals] {
            int received = 0;
            sigwait(&stopSignals, &received);
            if (signalled.exchange(true)) return;  // the server ended by itself
            std::printf("Stopping (%s).\n", received == SIGINT ? "SIGINT" : "SIGTERM");
            std::fflush(stdout);
            server.Stop();
        });
        server.Listen();
        // Listening ended without a signal: wake the watcher so it can be joined.
        if (!signalled.exchange(true)) kill(getpid(), SIGTERM);
        watcher.join();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ContentServer: %s\n", e.what());
        return 1;
    }
    return 0;
}
