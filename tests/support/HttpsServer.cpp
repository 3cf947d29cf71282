// The library's own headers and its built library must agree on these (its pkg-config flags
// define them too); without the OpenSSL one there is no HTTPS server at all.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include "support/HttpsServer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace EkTest {

namespace fs = std::filesystem;

namespace {

// These deleters let unique_ptr own the OpenSSL objects, so they are released when Require throws
// halfway through Make.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* x) const { X509_free(x); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct ExtFree {
    void operator()(X509_EXTENSION* e) const { X509_EXTENSION_free(e); }
};

void Require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// Passes the certificate as both issuer and subject, because it signs itself. X509_add_ext stores
// a copy, so `ext` still frees its own object.
void AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtFree> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    Require(ext && X509_add_ext(cert, ext.get(), -1) == 1, "extension");
}

}  // namespace

// Fills in the fields, then the extensions, then signs, then writes the files. The signature
// covers everything set before it, so a field changed after X509_sign would make the certificate
// fail verification.
TestCertificate TestCertificate::Make(const fs::path& folder, const std::string& stem) {
    fs::create_directories(folder);
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    Require(key != nullptr, "key");
    std::unique_ptr<X509, CertFree> cert(X509_new());
    Require(cert != nullptr, "certificate");
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    long serialValue = 0;
    for (unsigned char b : serial) serialValue = (serialValue << 8) | b;
    // The mask clears the sign bit, since a serial number should not be negative. The random value
    // keeps certificates made with the same stem distinct.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serialValue & 0x7FFFFFFFFFFFFFFFL);
    // Starting an hour in the past keeps the certificate valid for a clock that runs slightly
    // behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    // This pointer refers to the name inside the certificate, so the entries added below change
    // the certificate directly. Using the same name as issuer makes it self-issued.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(stem.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    // Its own trust anchor: a CA that is also the server's certificate for the address.
    AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    AddExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    // "hash" is computed from the certificate's public key, so X509_set_pubkey has to come first.
    AddExtension(cert.get(), NID_subject_key_identifier, "hash");
    // Clients connect by address, and an address is matched against an IP entry, not a DNS one.
    AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1");
    // X509_sign returns the signature's size, hence the test for a positive value and not for 1.
    Require(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");

    TestCertificate out{folder / (stem + "-cert.pem"), folder / (stem + "-key.pem")};
    {
        std::unique_ptr<BIO, BioFree> bio(BIO_new_file(out.certFile.c_str(), "w"));
        Require(bio && PEM_write_bio_X509(bio.get(), cert.get()) == 1, "writing the certificate");
    }
    {
        std::unique_ptr<BIO, BioFree> bio(BIO_new_file(out.keyFile.c_str(), "w"));
        // With no cipher given, the key is written unencrypted, so the server can load it without
        // a passphrase.
        Require(bio && PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
                "writing the key");
    }
    return out;
}

// State shared by the test's thread and the library's request threads. `mutex` guards the two stop
// flags and the maps; `folder` and `port` are set before the listening thread starts and stay
// unchanged, so they are read without it.
struct HttpsServer::Impl {
    Impl(fs::path root, const TestCertificate& certificate)
        : folder(std::move(root)), server(certificate.certFile.c_str(), certificate.keyFile.c_str()) {}

    fs::path folder;
    httplib::SSLServer server;
    std::thread thread;
    int port = -1;

    mutable std::mutex mutex;
    std::condition_variable stopSignal;
    bool stopping = false;
    bool stopped = false;
    std::map<std::string, Fault> faults;
    std::map<std::string, std::chrono::steady_clock::time_point> outageStarts;  // of outage faults, per path
    std::map<std::string, int> counts;
    std::map<std::string, httplib::Params> lastParams;

    // The file a request path names, or none for a path outside the folder or a missing file.
    std::shared_ptr<std::string> Read(const std::string& key) const {
        // Normalising first exposes paths that climb out: "a/../../x" becomes "../x" and is
        // refused, while "a/../b" becomes "b" and is served.
        const fs::path relative = fs::path(key).lexically_normal();
        if (key.empty() || relative.is_absolute() || relative.empty() || *relative.begin() == "..") return nullptr;
        // Opening at the end makes tellg give the file size; the seek below returns to the start
        // for the read.
        std::ifstream in(folder / relative, std::ios::binary | std::ios::ate);
        if (!in) return nullptr;
        auto bytes = std::make_shared<std::string>(static_cast<std::size_t>(in.tellg()), '\0');
        in.seekg(0);
        in.read(bytes->data(), static_cast<std::streamsize>(bytes->size()));
        if (!in) return nullptr;
        return bytes;
    }

    // Holds a stalled answer until the server stops (bounded, so a forgotten stop cannot hang a test run).
    void WaitForStop() {
        std::unique_lock lock(mutex);
        // The predicate also covers a stop signalled before this wait began, and the mutex is
        // released while waiting.
        stopSignal.wait_for(lock, std::chrono::seconds(120), [this] { return stopping; });
    }

    // Records the request and picks its fault under the lock, then works on copies without it. A
    // Status fault answers before the file is looked up; other faults need the file and give 404
    // without it. The body is sent by the provider, which runs after this method has returned.
    void Handle(const httplib::Request& req, httplib::Response& res) {
        // Drops the leading slash, so "/a/b.bin" becomes "a/b.bin", the form SetFault and
        // RequestCount use as key.
        const std::string key = req.path.size() > 1 ? req.path.substr(1) : std::string();
        std::optional<Fault> fault;
        {
            std::lock_guard lock(mutex);
            // Counted before anything can fail, so faulted and 404 answers are included.
            ++counts[key];
            lastParams[key] = req.params;
            if (auto it = faults.find(key); it != faults.end() && it->second.forSeconds > 0) {
                const auto now = std::chrono::steady_clock::now();
                // try_emplace keeps the time of the first request. With forSeconds = 2, a request
                // 1.9 s after it is faulted and one at 2.0 s is not.
                const auto start = outageStarts.try_emplace(key, now).first->second;
                if (now - start < std::chrono::duration<double>(it->second.forSeconds)) fault = it->second;
            } else if (it != faults.end() && it->second.times != 0) {
                fault = it->second;
                // With times = 2, two requests are faulted and the count reaches 0, so the third
                // is answered normally. A negative count is never lowered.
                if (it->second.times > 0) --it->second.times;
            }
        }
        if (fault && fault->kind == Fault::Kind::Status) {
            res.status = fault->status;
            res.set_content("injected fault", "text/plain");
            return;
        }
        auto data = Read(key);
        if (!data) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        // Changes this request's own copy in memory; the file on disk stays intact and the length
        // is the same.
        if (fault && fault->kind == Fault::Kind::WrongBytes && !data->empty()) {
            (*data)[data->size() / 2] = static_cast<char>((*data)[data->size() / 2] ^ 0x5A);
        }
        const std::size_t size = data->size();
        // Without a fault this value means nothing; the provider checks `faulty` before it looks
        // at `kind`.
        const Fault::Kind kind = fault ? fault->kind : Fault::Kind::Status;
        const std::size_t rate = fault ? std::max<std::size_t>(fault->bytesPerSecond, 20) : 0;
        // The full size is announced up front, so a body that ends early is visible to the client.
        // The lambda holds `data` by shared pointer, which keeps the bytes alive between its
        // calls.
        res.set_content_provider(size, "application/octet-stream",
                                 [this, data, kind, rate, faulty = fault.has_value()](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     std::size_t limit = length;
                                     if (faulty && (kind == Fault::Kind::Drop || kind == Fault::Kind::Stall)) {
                                         const std::size_t half = data->size() / 2;
                                         // For a 10-byte file half is 5: the call at offset 0 may
                                         // send up to 5 bytes, and the call at offset 5 drops or
                                         // stalls.
                                         if (offset >= half) {
                                             if (kind == Fault::Kind::Stall) WaitForStop();
                                             return false;  // closes the connection mid-answer
                                         }
                                         limit = std::min(limit, half - offset);
                                     }
                                     std::size_t chunk = std::min<std::size_t>(limit, 256 * 1024);
                                     if (faulty && kind == Fault::Kind::Slow) {
                                         // One twentieth of the rate every 50 ms: at 65536 bytes
                                         // per second that is 3276 bytes a step, slightly under
                                         // the rate once sending time is added.
                                         chunk = std::min(chunk, std::max<std::size_t>(rate / 20, 1));
                                         std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                     }
                                     {
                                         // Checked before each chunk, so Stop can cut off a long
                                         // transfer. The lock ends before the write, so a slow
                                         // client does not block other requests.
                                         std::lock_guard lock(mutex);
                                         if (stopping) return false;
                                     }
                                     return sink.write(data->data() + offset, chunk);
                                 });
    }
};

// Binds before starting the thread, so the port is known when the constructor returns. Both
// failure checks throw before the thread exists, leaving none to join.
HttpsServer::HttpsServer(fs::path folder, const TestCertificate& certificate)
    : impl_(std::make_unique<Impl>(std::move(folder), certificate)) {
    auto& server = impl_->server;
    if (!server.is_valid()) throw std::runtime_error("test HTTPS server: the certificate or key could not be loaded");
    // The library takes ownership of the queue it is handed. Enough threads that idle kept-alive
    // connections of one client never hold up another client's requests.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // Set high so that the library does not close a reused connection because of its request
    // count.
    server.set_keep_alive_max_count(100000);
    // An idle kept-alive connection holds its thread for this long, and Stop waits for it.
    server.set_keep_alive_timeout(1);
    Impl* impl = impl_.get();
    server.Get(R"(/.*)", [impl](const httplib::Request& req, httplib::Response& res) { impl->Handle(req, res); });
    impl_->port = server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("test HTTPS server: could not bind 127.0.0.1");
    impl_->thread = std::thread([impl] { impl->server.listen_after_bind(); });
    // The library's stop does nothing until its loop runs: wait for it, so Stop never misses it.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpsServer::~HttpsServer() { Stop(); }

// The order matters: `stopping` is set and signalled first, because stalled handlers would
// otherwise keep their threads, and the join, waiting until their timeout. A second call returns
// at the `stopped` check.
void HttpsServer::Stop() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopped) return;
        impl_->stopped = true;
        impl_->stopping = true;
    }
    impl_->stopSignal.notify_all();
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

int HttpsServer::Port() const { return impl_->port; }

// The path is appended as given, without escaping, and should have no leading slash.
std::string HttpsServer::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(impl_->port) + "/" + path;
}

void HttpsServer::SetFault(const std::string& path, Fault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults[path] = fault;
    // Forgets the earlier outage's start, so a new outage is timed from its own first request.
    impl_->outageStarts.erase(path);
}

void HttpsServer::ClearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
    impl_->outageStarts.clear();
}

int HttpsServer::RequestCount(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    // Uses find, so asking about a path that was never requested gives 0 without adding an entry.
    auto it = impl_->counts.find(path);
    return it == impl_->counts.end() ? 0 : it->second;
}

std::string HttpsServer::LastParam(const std::string& path, const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->lastParams.find(path);
    if (it == impl_->lastParams.end()) return {};
    auto p = it->second.find(key);
    return p == it->second.end() ? std::string() : p->second;
}

}  // namespace EkTest
