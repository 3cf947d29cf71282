#include "Packages/Internal/PlayModes.h"

#include <filesystem>
#include <fstream>

#include "Packages/Internal/PackageState.h"
#include "Packages/PackageFiles.h"

namespace Packages::detail {

namespace fs = std::filesystem;

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::size_t limit, std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        error = "there is no file '" + path + "'";
        return std::nullopt;
    }
    const auto size = fs::file_size(path, ec);
    if (ec || size > limit) {
        error = "the file '" + path + "' is too large to be what it should be";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        error = "the file '" + path + "' could not be read";
        return std::nullopt;
    }
    return bytes;
}

namespace {

constexpr std::size_t kMaxManifestBytes = 256u << 20;

std::string Trimmed(const std::vector<std::uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Reads the package's version file, manifest and hash file from the built-in folder, one step per frame.
class BuiltinInitialization final : public OperationState {
public:
    BuiltinInitialization(std::weak_ptr<Package> package, std::string folder) : package_(std::move(package)), folder_(std::move(folder)) {}

    void Update() override {
        auto package = package_.lock();
        if (!package) {
            Fail("The package was destroyed while it was initialised.");
            return;
        }
        const std::string& name = package->PackageName();
        std::string why;
        switch (step_) {
            case 0: {
                const auto path = (fs::path(folder_) / PackageFiles::VersionFileName(name)).string();
                auto bytes = ReadWholeFile(path, 4096, why);
                if (!bytes) {
                    Fail("Package '" + name + "' cannot be initialised from the built-in folder: " + why + ".");
                    return;
                }
                version_ = Trimmed(*bytes);
                if (!IsSafeName(version_)) {
                    Fail("Package '" + name + "' cannot be initialised: its version file '" + path + "' holds no usable version.");
                    return;
                }
                step_ = 1;
                progress = 0.3f;
                return;
            }
            case 1: {
                const auto manifestPath = (fs::path(folder_) / PackageFiles::ManifestFileName(name, version_)).string();
                const auto hashPath = (fs::path(folder_) / PackageFiles::ManifestHashFileName(name, version_)).string();
                auto manifest = ReadWholeFile(manifestPath, kMaxManifestBytes, why);
                if (!manifest) {
                    Fail("Package '" + name + "' cannot be initialised: " + why + ".");
                    return;
                }
                auto hash = ReadWholeFile(hashPath, 4096, why);
                if (!hash) {
                    Fail("Package '" + name + "' cannot be initialised: " + why + ".");
                    return;
                }
                const std::string expected = Trimmed(*hash);
                if (!IsSha256Text(expected)) {
                    Fail("Package '" + name + "' cannot be initialised: the hash file '" + hashPath + "' holds no SHA-256.");
                    return;
                }
                if (Sha256Hex(*manifest) != expected) {
                    Fail("Package '" + name + "' cannot be initialised: the manifest '" + manifestPath + "' does not match its hash file.");
                    return;
                }
                manifestBytes_ = std::move(*manifest);
                step_ = 2;
                progress = 0.6f;
                return;
            }
            default: {
                PackageManifest manifest;
                try {
                    manifest = PackageManifest::Parse(std::string_view(reinterpret_cast<const char*>(manifestBytes_.data()), manifestBytes_.size()));
                } catch (const ManifestException& e) {
                    Fail("Package '" + name + "' cannot be initialised: " + e.Message());
                    return;
                }
                if (manifest.packageName != name || manifest.packageVersion != version_) {
                    Fail("Package '" + name + "' cannot be initialised: its manifest is of package '" + manifest.packageName + "' version '" +
                         manifest.packageVersion + "', not of version '" + version_ + "'.");
                    return;
                }
                package->State().ActivateManifest(std::move(manifest));
                Succeed();
            }
        }
    }

private:
    std::weak_ptr<Package> package_;
    std::string folder_;
    int step_ = 0;
    std::string version_;
    std::vector<std::uint8_t> manifestBytes_;
};

class OfflineMode final : public PlayModeImpl {
public:
    explicit OfflineMode(std::string folder) : folder_(std::move(folder)) {}
    PlayMode Mode() const override { return PlayMode::Offline; }
    std::shared_ptr<OperationState> CreateInitialization(const std::shared_ptr<Package>& package) override {
        return std::make_shared<BuiltinInitialization>(package, folder_);
    }
    std::string LocalBundlePath(const ManifestBundle& bundle, std::string& error) const override {
        if (!IsSafeFileName(bundle.fileName)) {
            error = "the file name '" + bundle.fileName + "' could leave its folder";
            return {};
        }
        return (fs::path(folder_) / bundle.fileName).string();
    }

private:
    std::string folder_;
};

// An initialisation that fails at once with a fixed text.
class RefusedInitialization final : public OperationState {
public:
    explicit RefusedInitialization(std::string why) : why_(std::move(why)) {}
    void Update() override { Fail(why_); }

private:
    std::string why_;
};

// A mode that this build cannot run: its initialisation fails and says why.
class UnavailableMode final : public PlayModeImpl {
public:
    UnavailableMode(PlayMode mode, std::string why) : mode_(mode), why_(std::move(why)) {}
    PlayMode Mode() const override { return mode_; }
    std::shared_ptr<OperationState> CreateInitialization(const std::shared_ptr<Package>&) override {
        return std::make_shared<RefusedInitialization>(why_);
    }
    std::string LocalBundlePath(const ManifestBundle&, std::string& error) const override {
        error = why_;
        return {};
    }

private:
    PlayMode mode_;
    std::string why_;
};

}  // namespace

std::unique_ptr<PlayModeImpl> MakePlayMode(const InitParameters& parameters, const std::string& packageName) {
    switch (ModeOf(parameters)) {
        case PlayMode::EditorSimulate:
            return std::make_unique<UnavailableMode>(
                PlayMode::EditorSimulate, "The editor-simulation mode needs an editor's simulated build, and this engine has no editor.");
        case PlayMode::Offline:
            return std::make_unique<OfflineMode>(PackageFiles::BuiltinPackageFolder(packageName));
        case PlayMode::HostServer:
            return std::make_unique<UnavailableMode>(PlayMode::HostServer, "The host-server play mode is not available in this build yet.");
        case PlayMode::Web:
            return std::make_unique<UnavailableMode>(PlayMode::Web, "The web play mode is not available in this build yet.");
    }
    return std::make_unique<UnavailableMode>(ModeOf(parameters), "Unknown play mode.");
}

}  // namespace Packages::detail
