// The library's headers and its built library must agree on this (its pkg-config flags define it too).
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include "Tools/ContentServer/ContentServing.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Packages/PackageFiles.h"

namespace ContentServer {

namespace fs = std::filesystem;

std::string PathPrefix(const std::string& bucket, const std::string& platform) {
    return "/client_api/v1/buckets/" + bucket + "/content/CDN/" + platform + "/DefaultPackage/v1.0/";
}

Resolution Resolve(const std::string& requestPath, const std::string& prefix) {
    if (requestPath.size() <= prefix.size() || requestPath.compare(0, prefix.size(), prefix) != 0) return {};
    const std::string name = requestPath.substr(prefix.size());
    // A plain file name: no separator, no "..", nothing hidden, nothing but the safe letters.
    if (!Packages::IsSafeFileName(name)) return {Verdict::Refused, {}};
    return {Verdict::Serve, name};
}

struct Server::Impl {
    Impl(ServerSettings s, std::function<void(const std::string&)> l)
        : settings(std::move(s)), log(std::move(l)), server(settings.certFile.c_str(), settings.keyFile.c_str()) {}

    ServerSettings settings;
    std::function<void(const std::string&)> log;
    httplib::SSLServer server;
    std::string prefix;
    fs::path folder;
    int port = -1;
    std::mutex logMutex;

    void Report(const httplib::Request& req, int status, std::size_t bytes) {
        if (!log) return;
        std::lock_guard lock(logMutex);
        log(req.method + " " + req.path + " " + std::to_string(status) + " " + std::to_string(bytes) + " bytes");
    }

    void Answer(const httplib::Request& req, httplib::Response& res) {
        const auto r = Resolve(req.path, prefix);
        if (r.verdict != Verdict::Serve) {
            res.status = r.verdict == Verdict::Refused ? 403 : 404;
            res.set_content(r.verdict == Verdict::Refused ? "refused\n" : "not found\n", "text/plain");
            Report(req, res.status, 0);
            return;
        }
        const fs::path path = folder / r.fileName;
        std::error_code ec;
        std::ifstream in;
        if (fs::is_regular_file(path, ec)) in.open(path, std::ios::binary);
        if (!in.is_open() || !in) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            Report(req, res.status, 0);
            return;
        }
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t size = bytes.size();
        res.status = 200;
        if (settings.rateBytesPerSecond > 0) {
            // A twentieth of a second's worth at a time.
            const auto chunk = static_cast<std::size_t>(std::max<long long>(1, settings.rateBytesPerSecond / 20));
            auto body = std::make_shared<std::string>(std::move(bytes));
            res.set_content_provider(size, "application/octet-stream",
                                     [body, chunk](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         const std::size_t n = std::min(chunk, length);
                                         if (!sink.write(body->data() + offset, n)) return false;
                                         std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                         return true;
                                     });
        } else {
            res.set_content(std::move(bytes), "application/octet-stream");
        }
        Report(req, res.status, size);
    }
};

Server::Server(ServerSettings settings, std::function<void(const std::string&)> log)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(log))) {
    auto& s = impl_->settings;
    if (!impl_->server.is_valid()) {
        throw std::runtime_error("the certificate '" + s.certFile + "' or the key '" + s.keyFile + "' could not be loaded");
    }
    std::error_code ec;
    if (!fs::is_directory(s.folder, ec)) throw std::runtime_error("the server folder '" + s.folder + "' does not exist");
    impl_->folder = fs::canonical(s.folder);
    impl_->prefix = PathPrefix(s.bucket, s.platform);
    Impl* impl = impl_.get();
    impl_->server.set_keep_alive_timeout(2);
    impl_->server.Get(R"(/.*)", [impl](const httplib::Request& req, httplib::Response& res) { impl->Answer(req, res); });
    // Anything but GET and HEAD is not part of the layout.
    impl_->server.set_error_handler([impl](const httplib::Request& req, httplib::Response& res) {
        if (res.status != 200 && res.body.empty()) impl->Report(req, res.status, 0);
    });
    if (s.port == 0) {
        impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    } else {
        impl_->port = impl_->server.bind_to_port("127.0.0.1", s.port) ? s.port : -1;
    }
    if (impl_->port <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(s.port));
}

Server::~Server() { Stop(); }

int Server::Port() const { return impl_->port; }

std::string Server::FolderAddress() const { return "https://127.0.0.1:" + std::to_string(impl_->port) + impl_->prefix; }

void Server::Listen() { impl_->server.listen_after_bind(); }

void Server::Stop() { impl_->server.stop(); }

}  // namespace ContentServer
