#pragma once
// A test HTTPS server on 127.0.0.1 (random port) that serves a folder, with faults injected per
// path and requests counted per path; and the self-signed certificate it presents.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace EkTest {

// A self-signed certificate for 127.0.0.1 and its key, written as PEM files into a folder.
// The certificate file doubles as the CA file a client trusts it through.
struct TestCertificate {
    std::filesystem::path certFile;
    std::filesystem::path keyFile;

    // Makes a fresh key and certificate in `folder` (created if needed), named after `stem`.
    static TestCertificate Make(const std::filesystem::path& folder, const std::string& stem = "server");
};

// What a path answers instead of its file.
struct Fault {
    enum class Kind {
        Status,      // answers `status` with no file
        Drop,        // sends the headers and the first half of the file, then closes the connection
        Stall,       // sends the first half, then nothing until the server stops
        WrongBytes,  // sends the whole length with one byte changed
        Slow,        // sends the file at `bytesPerSecond`
    };
    Kind kind = Kind::Status;
    int status = 500;
    std::size_t bytesPerSecond = 64 * 1024;
    // How many requests of the path get the fault before it answers normally; negative: all.
    int times = -1;
    // When positive, an outage instead: every request that arrives within this many seconds
    // (real time) of the first faulted one gets the fault, and none after it; `times` is not read.
    double forSeconds = 0;
};

class HttpsServer {
public:
    // Serves the files of `folder` at "/<relative path>" and starts listening at once.
    HttpsServer(std::filesystem::path folder, const TestCertificate& certificate);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    int Port() const;
    // "https://127.0.0.1:<port>/" + path.
    std::string Url(const std::string& path) const;

    // Injects a fault for requests of "/<path>" (replacing an earlier one); ClearFaults removes all.
    void SetFault(const std::string& path, Fault fault);
    void ClearFaults();
    // Requests of "/<path>" so far (the query is not part of the path).
    int RequestCount(const std::string& path) const;
    // The value of query parameter `key` in the last request of "/<path>"; empty when absent.
    std::string LastParam(const std::string& path, const std::string& key) const;

    // Stops listening and ends every connection (stalled answers included). Idempotent.
    void Stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace EkTest
