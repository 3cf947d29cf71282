#pragma once
// The local content server: serves the files of one server folder (as the content builder writes
// it) over HTTPS under the content-server address layout,
//   /client_api/v1/buckets/<bucket>/content/CDN/<platform>/DefaultPackage/v1.0/<file name>
// Only plain file names of that folder are served: a request that names anything else below the
// layout (a sub-path, "..", a hidden file) is refused with 403; paths outside the layout get 404.
#include <functional>
#include <memory>
#include <string>

namespace ContentServer {

struct ServerSettings {
    std::string folder;
    std::string certFile;
    std::string keyFile;
    std::string bucket;
    // The platform folder's name: "PC", "Android", "IPhone" or "WebGL".
    std::string platform = "PC";
    // 0 picks a free port.
    int port = 0;
    // Bytes per second each answer is sent at, so a download over loopback can be watched; 0 sends
    // at once.
    long long rateBytesPerSecond = 0;
};

// "/client_api/v1/buckets/<bucket>/content/CDN/<platform>/DefaultPackage/v1.0/"
std::string PathPrefix(const std::string& bucket, const std::string& platform);

enum class Verdict { Serve, Refused, NotFound };
struct Resolution {
    Verdict verdict = Verdict::NotFound;
    // The file of the folder to serve (Serve only).
    std::string fileName;
};
// What a (decoded) request path asks for.
Resolution Resolve(const std::string& requestPath, const std::string& prefix);

class Server {
public:
    // Binds to 127.0.0.1 at once. Raises std::runtime_error when the certificate, the key or the
    // folder cannot be used or the port cannot be bound. Each answered request is reported to `log`
    // (from the server's threads, one call at a time).
    Server(ServerSettings settings, std::function<void(const std::string&)> log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int Port() const;
    // "https://127.0.0.1:<port>" + PathPrefix: where the folder's files are.
    std::string FolderAddress() const;
    // Answers requests until Stop is called (from any thread).
    void Listen();
    void Stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ContentServer
