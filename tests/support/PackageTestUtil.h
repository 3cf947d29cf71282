#pragma once
// Helpers for the package tests: package folders written by hand (so they can be broken on
// purpose), decryption services, and a world with the package manager running.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Application.h"
#include "Engine/Content/Bundle.h"
#include "Engine/Content/BundleFormat.h"
#include "Engine/Content/ContentLoads.h"
#include "Engine/Content/Crc32.h"
#include "Packages/BundleScrambling.h"
#include "Packages/Manifest.h"
#include "Packages/PackageFiles.h"
#include "Packages/PackageManager.h"
#include "Runtime/Stream.h"
#include "support/EngineTest.h"

namespace PackageTest {

inline std::vector<std::uint8_t> Bytes(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

struct TestAsset {
    std::string location;
    std::vector<std::uint8_t> bytes;
    // The kind written into the bundle and the manifest; by default the kind of the location.
    std::optional<Engine::AssetKind> kind;
};

struct TestBundle {
    std::string name;
    std::vector<TestAsset> assets;
    bool encrypted = false;
    std::uint8_t key = Packages::BundleScrambling::DefaultKey;
};

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline void WriteFile(const std::filesystem::path& path, const std::string& text) { WriteFile(path, Bytes(text)); }

// Writes package `name` at `version` into <builtin>/pkg/<name>/ and returns its manifest.
// `edit` may change the manifest before it is written (its hash file always matches what is written).
inline Packages::PackageManifest WritePackage(const std::filesystem::path& builtin, const std::string& name, const std::string& version,
                                              const std::vector<TestBundle>& bundles,
                                              const std::function<void(Packages::PackageManifest&)>& edit = {}) {
    const auto folder = std::filesystem::path(builtin) / Packages::PackageFiles::BuiltinRootFolder / name;
    Packages::PackageManifest m;
    m.packageName = name;
    m.packageVersion = version;
    for (const auto& b : bundles) {
        Engine::BundleWriter w;
        for (const auto& a : b.assets) {
            const Engine::AssetKind kind = a.kind.value_or(Engine::AssetKindOfPath(a.location));
            w.Add(a.location, kind, a.bytes);
            m.assets.push_back({a.location, b.name, kind});
        }
        auto bytes = w.Build();
        const std::uint32_t bundleCrc = Engine::Crc32(bytes);
        if (b.encrypted) Packages::XorBytes(bytes, b.key);
        const std::string sha = Packages::Sha256Hex(bytes);
        Packages::ManifestBundle mb{b.name, Packages::PackageFiles::BundleFileName(sha), bytes.size(), Engine::CrcText(Engine::Crc32(bytes)), sha,
                                    b.encrypted, bundleCrc};
        WriteFile(folder / mb.fileName, bytes);
        m.bundles.push_back(mb);
    }
    if (edit) edit(m);
    const std::string json = m.ToJson();
    WriteFile(folder / Packages::PackageFiles::VersionFileName(name), version + "\n");
    WriteFile(folder / Packages::PackageFiles::ManifestFileName(name, version), json);
    WriteFile(folder / Packages::PackageFiles::ManifestHashFileName(name, version), Packages::Sha256Hex(Bytes(json)) + "\n");
    return m;
}

// A file stream that descrambles what it reads: the shape of the layer's bundle read stream.
class XorFileStream : public Runtime::FileStream {
public:
    XorFileStream(const std::string& path, std::uint8_t key)
        : Runtime::FileStream(path, Runtime::FileMode::Open, Runtime::FileAccess::Read, Runtime::FileShare::Read), key_(key) {}
    int Read(std::span<std::uint8_t> array, int offset, int count) override {
        const int n = Runtime::FileStream::Read(array, offset, count);
        Packages::XorBytes(array.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(n)), key_);
        return n;
    }

private:
    std::uint8_t key_;
};

// Opens scrambled bundles through a descrambling stream, as the layer's service does.
class XorDecryption : public Packages::DecryptionService {
public:
    explicit XorDecryption(std::uint8_t key = Packages::BundleScrambling::DefaultKey) : key(key) {}
    Engine::Handle<Engine::Bundle> LoadAssetBundle(const Packages::BundleFileRecord& file, std::shared_ptr<Runtime::Stream>& managed) override {
        ++syncCalls;
        return Engine::Bundle::OpenStream(Open(file, managed), file.expectedCrc, 1024);
    }
    Engine::BundleLoadRequest LoadAssetBundleAsync(const Packages::BundleFileRecord& file, std::shared_ptr<Runtime::Stream>& managed) override {
        ++asyncCalls;
        return Engine::Bundle::OpenStreamAsync(Open(file, managed), file.expectedCrc, 1024);
    }
    // The descrambling stream over the record's file, handed over and remembered.
    std::shared_ptr<XorFileStream> Open(const Packages::BundleFileRecord& file, std::shared_ptr<Runtime::Stream>& managed) {
        auto stream = std::make_shared<XorFileStream>(file.filePath, key);
        managed = stream;
        streams.push_back(stream);
        records.push_back(file);
        return stream;
    }
    std::uint8_t key;
    int syncCalls = 0;
    int asyncCalls = 0;
    std::vector<std::weak_ptr<Runtime::Stream>> streams;
    std::vector<Packages::BundleFileRecord> records;
};

// Refuses every bundle, as the layer's offline service does.
class RefusingDecryption : public Packages::DecryptionService {
public:
    Engine::Handle<Engine::Bundle> LoadAssetBundle(const Packages::BundleFileRecord&, std::shared_ptr<Runtime::Stream>&) override {
        throw Runtime::NotImplementedException();
    }
    Engine::BundleLoadRequest LoadAssetBundleAsync(const Packages::BundleFileRecord&, std::shared_ptr<Runtime::Stream>&) override {
        throw Runtime::NotImplementedException();
    }
};

// A world with the package manager running and a fresh built-in folder.
class PackageWorld : public EkTest::EngineTest {
protected:
    PackageWorld() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        builtin = std::filesystem::temp_directory_path() /
                  ("ek-packages-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(builtin);
        std::filesystem::create_directories(builtin);
        Engine::Application::SetBuiltinFolder(builtin.string());
        Packages::PackageManager::Initialize();
    }
    ~PackageWorld() override {
        Packages::PackageManager::Destroy();
        std::filesystem::remove_all(builtin);
    }

    // Creates the package and initialises it offline, waiting frame by frame.
    std::shared_ptr<Packages::Package> InitOffline(const std::string& name, std::shared_ptr<Packages::DecryptionService> decryption = nullptr) {
        auto package = Packages::PackageManager::CreatePackage(name);
        auto init = package->InitializeAsync(Packages::OfflineParameters{std::move(decryption)});
        EXPECT_TRUE(FramesUntil([&] { return init.IsDone(); }, 20));
        EXPECT_TRUE(init.IsSucceeded()) << init.Error();
        return package;
    }

    template <class H>
    bool Wait(const H& handle, int frames = 50) {
        return FramesUntil([&] { return handle.IsDone(); }, frames);
    }

    std::filesystem::path builtin;
};

}  // namespace PackageTest
