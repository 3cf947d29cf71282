/*
 * Provides the fixture and byte helpers shared by the network tests. The constructor builds a
 * temporary tree for certificates, served files and cache, and hands its certificate to the
 * process-wide transfer engine. Publish writes random bytes to the served folder and remembers
 * them; CheckOf and Entry compute their expectations from that memory, so Publish has to come
 * first. Servers started by a test run until the fixture goes, unless the test stops them.
 */
#pragma once
// A world stepped by hand with a test HTTPS server, a folder it serves and a cache root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Engine/World.h"
#include "Packages/Net/Downloader.h"
#include "Packages/Net/FileCheck.h"
#include "Packages/Net/PackageCache.h"
#include "Packages/Net/TransferEngine.h"
#include "support/EngineTest.h"
#include "support/HttpsServer.h"
#include "support/DownloadFiles.h"

namespace EkTest {

namespace fs = std::filesystem;

// The same size and seed give the same bytes in each run, since the standard fixes the output of
// mt19937.
inline std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

// A missing file reads as an empty string, because a stream that failed to open is at its end at
// once.
inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncation matters when a file is rewritten shorter: no tail of the old bytes remains.
inline void WriteAll(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}


class NetTest : public EngineTest {
protected:
    NetTest() {
        std::string pattern = (fs::temp_directory_path() / "ek-net-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and
        // pattern holds the real folder name afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        certificate = TestCertificate::Make(dir / "certs");
        serverFolder = dir / "server";
        fs::create_directories(serverFolder);
        cache = std::make_unique<Packages::Net::PackageCache>(dir / "cache", "DefaultPackage");
        Packages::Net::TransferEngine::Instance().SetCaFile(certificate.certFile.string());
    }
    ~NetTest() override {
        // Servers are destroyed before the folder they serve is deleted; left to member
        // destruction, they would outlive it.
        servers.clear();
        // The error_code form keeps a failed clean-up from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    HttpsServer& StartServer() { return StartServer(certificate); }
    HttpsServer& StartServer(const TestCertificate& cert) {
        servers.push_back(std::make_unique<HttpsServer>(serverFolder, cert));
        return *servers.back();
    }

    // Puts a file on the server and returns what the cache expects of it.
    Packages::Net::FileCheck Publish(const std::string& name, std::size_t size, unsigned seed) {
        const auto bytes = RandomBytes(size, seed);
        WriteAll(serverFolder / name, bytes);
        // Publishing a name again replaces the remembered bytes, so CheckOf then describes the new
        // version.
        published[name] = bytes;
        const auto digest = Packages::Net::DigestOf(bytes);
        return {digest.size, Packages::Net::Crc32Text(digest.crc32), digest.sha256};
    }

    // The download entry of a published file, fetched from `server` into the cache.
    Packages::Net::DownloadFile Entry(const HttpsServer& server, const std::string& name) {
        // A name that was not published throws std::out_of_range here.
        const auto bytes = published.at(name);
        const auto digest = Packages::Net::DigestOf(bytes);
        return {name, server.Url(name), server.Url(name), cache->PathOf(name), digest.size,
                Packages::Net::Crc32Text(digest.crc32), digest.sha256};
    }

    Packages::Net::FileCheck CheckOf(const std::string& name) const {
        const auto digest = Packages::Net::DigestOf(published.at(name));
        return {digest.size, Packages::Net::Crc32Text(digest.crc32), digest.sha256};
    }

    fs::path dir;
    TestCertificate certificate;
    fs::path serverFolder;
    std::unique_ptr<Packages::Net::PackageCache> cache;
    std::map<std::string, std::string> published;
    // Held by pointer so that the references StartServer returned stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<HttpsServer>> servers;
};

}  // namespace EkTest
