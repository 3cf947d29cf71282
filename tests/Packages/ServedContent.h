#pragma once
// Content made by the content builder and served by the test HTTPS server, with the layer's
// services as the tests give them: remote addresses on that server, a built-in query over the
// built-in file manifest, and the descrambling service of PackageTestUtil.h.
//
// Version 1.0.0 ships inside the app (the built-in folder); the server holds version 2.0.0, in
// which the scrambled map bundle and the table bundle changed and the level bundle did not.
#include <gmock/gmock.h>

#include <map>
#include <set>

#include "Engine/Content/BuiltinResources.h"
#include "Engine/Content/DataAsset.h"
#include "Engine/Content/RawBytesAsset.h"
#include "Engine/World.h"
#include "Packages/Internal/PlayModes.h"
#include "Packages/Net/FileCheck.h"
#include "Packages/Net/TransferEngine.h"
#include "support/PackageTestUtil.h"
#include "Tools/ContentBuilder/ContentBuild.h"
#include "support/HttpsServer.h"
#include "support/DownloadFiles.h"

namespace PackageTest {

namespace fs = std::filesystem;
using EkTest::Temporaries;

inline const std::string kMap = "Assets/BundleRes/W/MapTxt/Map1.txt";
inline const std::string kTable = "Assets/BundleRes/W/Config/Table.txt";
inline const std::string kLevel = "Assets/BundleRes/W/Levels/Main.scene";
// Where the server keeps the package's files.
inline const std::string kRemoteFolder = "CDN/PC/DefaultPackage/v1.0";

// Answers from the built-in file manifest (the layer's own type), counting the calls.
class TestBuiltinQuery : public Packages::BuiltinQueryService {
public:
    bool Query(const std::string& packageName, const std::string& fileName, const std::string&) override {
        ++calls;
        if (!list) list = Engine::BuiltinResources::Load<BuildinFileManifest>(BuildinFileManifest::AssetName);
        if (!list) return false;
        for (const auto& e : list->BuildinFiles) {
            if (e.PackageName == packageName && e.FileName == fileName) return true;
        }
        return false;
    }
    int calls = 0;
    Engine::Handle<BuildinFileManifest> list;
};

// "<base>/<file name>" for the main address, "<fallback base>/<file name>" for the fallback.
class TestAddresses : public Packages::RemoteAddressService {
public:
    TestAddresses(std::string main, std::string fallback) : main_(std::move(main)), fallback_(std::move(fallback)) {}
    std::string GetRemoteMainURL(const std::string& fileName) override { return main_ + "/" + fileName; }
    std::string GetRemoteFallbackURL(const std::string& fileName) override { return fallback_ + "/" + fileName; }

private:
    std::string main_, fallback_;
};

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}


class ServedContent : public PackageWorld {
protected:
    ServedContent() {
        dir = builtin.string() + "-served";
        fs::remove_all(dir);
        certificate = EkTest::TestCertificate::Make(dir / "certs");
        www = dir / "www";
        cacheRoot = dir / "cache";
        Packages::PackageManager::SetCaFile(certificate.certFile.string());
        Packages::PackageManager::SetCacheRoot(cacheRoot.string());
        v1 = Build("1.0.0", dir / "v1-server", builtin);
        v2 = Build("2.0.0", www / kRemoteFolder, dir / "v2-builtin");
    }
    ~ServedContent() override {
        servers.clear();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    Packages::PackageManifest Build(const std::string& version, const fs::path& serverOut, const fs::path& builtinOut) {
        const fs::path content = dir / ("content-" + version);
        const fs::path w = content / "Assets/BundleRes/W";
        WriteFile(w / "MapTxt/Map1.txt", "map of " + version);
        std::string table;
        for (int i = 0; table.size() < 96 * 1024; ++i) table += std::to_string(i * 7919 % 10007) + ",";
        WriteFile(w / "Config/Table.txt", table + version);
        WriteFile(w / "Levels/Main.scene", R"({"objects":[{"name":"MainRoot","children":[{"name":"Hero"}]}]})");
        ContentBuilder::Settings s;
        s.contentFolder = content.string();
        s.packageName = "DefaultPackage";
        s.packageVersion = version;
        s.scrambledBundles = {"w_maptxt"};
        s.serverFolder = serverOut.string();
        s.builtinFolder = builtinOut.string();
        return ContentBuilder::Build(s).manifest;
    }

    EkTest::HttpsServer& StartServer() { return StartServer(certificate); }
    EkTest::HttpsServer& StartServer(const EkTest::TestCertificate& cert) {
        servers.push_back(std::make_unique<EkTest::HttpsServer>(www, cert));
        return *servers.back();
    }
    static std::string Base(const EkTest::HttpsServer& server) { return server.Url(kRemoteFolder); }
    static std::string RemotePath(const std::string& fileName) { return kRemoteFolder + "/" + fileName; }

    Packages::HostServerParameters HostParameters(const EkTest::HttpsServer& server) {
        decryption = std::make_shared<XorDecryption>();
        query = std::make_shared<TestBuiltinQuery>();
        return {std::make_shared<TestAddresses>(Base(server), Base(server)), decryption, query};
    }
    Packages::WebParameters WebParameters(const EkTest::HttpsServer& server) {
        decryption = std::make_shared<XorDecryption>();
        query = std::make_shared<TestBuiltinQuery>();
        return {std::make_shared<TestAddresses>(Base(server), Base(server)), decryption, query};
    }

    // Creates (or takes) "DefaultPackage" and initialises it, frame by frame.
    std::shared_ptr<Packages::Package> Init(const Packages::InitParameters& parameters) {
        auto package = Packages::PackageManager::TryGetPackage("DefaultPackage");
        if (!package) package = Packages::PackageManager::CreatePackage("DefaultPackage");
        auto init = package->InitializeAsync(parameters);
        EXPECT_TRUE(FramesUntil([&] { return init.IsDone(); }, 20));
        EXPECT_TRUE(init.IsSucceeded()) << init.Error();
        return package;
    }

    // A new start of the app: everything the package manager held is gone, the files stay.
    void NewRun() {
        Packages::PackageManager::Destroy();
        Packages::PackageManager::Initialize();
    }

    fs::path CacheFolder() const { return cacheRoot / "DefaultPackage"; }
    const Packages::ManifestBundle& Bundle(const Packages::PackageManifest& m, const std::string& name) const {
        const auto* b = m.FindBundle(name);
        if (!b) throw std::runtime_error("no bundle " + name);
        return *b;
    }
    std::string ServerBytes(const Packages::ManifestBundle& b) const { return ReadText(www / RemotePath(b.fileName)); }

    // Nothing in the cache counts as good unless it is: no temporary file, and every bundle
    // file of version 2 that is there holds exactly the server's bytes.
    void ExpectNothingHalfWritten() {
        EXPECT_THAT(Temporaries(CacheFolder()), ::testing::IsEmpty());
        for (const auto& b : v2.bundles) {
            const auto path = CacheFolder() / b.fileName;
            if (fs::exists(path)) {
                EXPECT_EQ(ReadText(path), ServerBytes(b)) << b.name;
            }
        }
    }

    std::string Text(const Packages::AssetHandle& handle) const {
        auto asset = handle.GetAsset<Engine::RawBytesAsset>();
        return asset ? asset->Text() : std::string("<no asset: ") + handle.Error() + ">";
    }

    // Loads a raw-bytes asset over frames and gives its text.
    std::string LoadText(Packages::Package& package, const std::string& location) {
        auto handle = package.LoadAssetAsync<Engine::RawBytesAsset>(location);
        EXPECT_TRUE(Pump([&] { return handle.IsDone(); }));
        return Text(handle);
    }

    fs::path dir, www, cacheRoot;
    EkTest::TestCertificate certificate;
    std::vector<std::unique_ptr<EkTest::HttpsServer>> servers;
    Packages::PackageManifest v1, v2;
    std::shared_ptr<XorDecryption> decryption;
    std::shared_ptr<TestBuiltinQuery> query;
};

}  // namespace PackageTest
