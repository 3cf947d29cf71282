/*
 * Reads and checks package files, and builds the play mode that decides how a package is
 * initialised and where its bundles lie. A manifest becomes active only after its bytes match its
 * hash file, parse, and carry the expected package name and version. The offline mode spreads this
 * over an operation that Update advances, while its version and manifest requests are answered at
 * once from the manifest the package already holds. Failures travel as error text: the readers
 * fill it in, and the operations wrap it into the sentence they fail with.
 */
#include "Packages/Internal/PlayModes.h"

#include <filesystem>
#include <fstream>

#include "Engine/Content/Crc32.h"
#include "Packages/Internal/PackageState.h"
#include "Packages/Net/MemoryRequest.h"
#include "Packages/PackageFiles.h"

namespace Packages::detail {

namespace fs = std::filesystem;

// Returns the whole content, or nullopt with `error` set. The limit is inclusive: with 4096, a
// file of 4096 bytes is read and one of 4097 is refused. An empty file is a success with an empty
// vector, so callers must check the content themselves.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::size_t limit, std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        error = "there is no file '" + path + "'";
        return std::nullopt;
    }
    // The size is asked first: a file far beyond what it could be is refused unread.
    const auto size = fs::file_size(path, ec);
    // The file can vanish between the two queries. On failure file_size returns the largest value
    // of its type, so without this check the error would report an absurd size instead of the real
    // cause.
    if (ec) {
        error = "the size of the file '" + path + "' could not be read: " + ec.message();
        return std::nullopt;
    }
    if (size > limit) {
        error = "the file '" + path + "' is " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
                " that such a file can be";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // A stream that failed to open also ends up here, because read does nothing and stays failed.
    // A file that shrank since its size was taken fails too, as read needs the full count, so no
    // partly filled buffer is returned.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        error = "the file '" + path + "' could not be read";
        return std::nullopt;
    }
    return bytes;
}

// Strips blanks and line ends from both sides and keeps those inside: for "1.2\r\n" begin is 0 and
// end is 2, so three characters remain.
std::string TrimmedText(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    // Text of nothing but whitespace gives an empty string. Going on with npos would make substr
    // throw.
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

namespace {

// A manifest can be no larger than the content server's answer that brought it.
constexpr std::size_t kMaxManifestBytes = Net::kMaxMemoryRequestBytes;

// The view borrows the vector's memory, so the vector must outlive each use of the view.
std::string_view AsText(const std::vector<std::uint8_t>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

// `where` only serves the error texts. `name` and `version` are what the caller asked for, and the
// manifest must agree with both.
std::optional<PackageManifest> CheckManifest(std::string_view bytes, std::string_view hashText, const std::string& name,
                                             const std::string& version, const std::string& where, std::string& error) {
    const std::string expected = TrimmedText(hashText);
    if (!IsSha256Text(expected)) {
        error = "the hash file of the manifest " + where + " holds no SHA-256";
        return std::nullopt;
    }
    // The hash is taken over the raw bytes before parsing, so the parser sees only content that
    // matches the hash file.
    if (Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) != expected) {
        error = "the manifest " + where + " does not match its hash file";
        return std::nullopt;
    }
    PackageManifest manifest;
    try {
        manifest = PackageManifest::Parse(bytes);
    } catch (const ManifestException& e) {
        error = e.Message();
        // Callers put this text inside a longer sentence and add their own full stop, so one at
        // the end here would be doubled.
        if (!error.empty() && error.back() == '.') error.pop_back();
        return std::nullopt;
    }
    // A matching hash proves only that the two files belong together. A consistent pair for
    // another package or version is caught here.
    if (manifest.packageName != name || manifest.packageVersion != version) {
        error = "its manifest is of package '" + manifest.packageName + "' version '" + manifest.packageVersion + "', not of version '" +
                version + "'";
        return std::nullopt;
    }
    return manifest;
}

// Both files must be present and readable; `error` describes the first step that failed.
std::optional<PackageManifest> ReadManifestFiles(const fs::path& folder, const std::string& name, const std::string& version,
                                                 std::string& error) {
    const auto manifestPath = (folder / PackageFiles::ManifestFileName(name, version)).string();
    const auto hashPath = (folder / PackageFiles::ManifestHashFileName(name, version)).string();
    auto manifest = ReadWholeFile(manifestPath, kMaxManifestBytes, error);
    if (!manifest) return std::nullopt;
    auto hash = ReadWholeFile(hashPath, 4096, error);
    if (!hash) return std::nullopt;
    return CheckManifest(AsText(*manifest), AsText(*hash), name, version, "'" + manifestPath + "'", error);
}

// An empty `why` means success, so a caller reporting a failure must pass a text.
std::shared_ptr<OperationState> FinishedOperation(const std::string& why) {
    auto op = std::make_shared<SettledOperation<>>();
    if (!why.empty()) return FailUpFront(std::move(op), why);
    op->Succeed();
    return op;
}

// Success may come without a version: nullopt with an empty `why` says that there is none to
// report, not that the request failed.
std::shared_ptr<VersionRequestState> FinishedVersionRequest(std::optional<std::string> version, const std::string& why) {
    auto op = std::make_shared<SettledOperation<VersionRequestState>>();
    if (!why.empty()) return FailUpFront(std::move(op), why);
    op->version = std::move(version);
    op->Succeed();
    return op;
}

Net::FileCheck CheckOf(const ManifestBundle& bundle) {
    // The manifest writes the CRC as hexadecimal text; the file checks read it as a number.
    const auto crc = Engine::ParseCrcText(bundle.crc);
    // Parsing and writing the CRC again gives it one spelling. Text that does not parse is passed
    // on unchanged.
    return Net::FileCheck{static_cast<std::int64_t>(bundle.size), crc ? Net::Crc32Text(*crc) : bundle.crc, bundle.sha256};
}

namespace {

// Reads the package's version file, manifest and hash file from the built-in folder, one step per frame.
class BuiltinInitialization final : public OperationState {
public:
    // Holds the package weakly, so a running initialisation does not keep it alive. Update
    // therefore locks it again on each call.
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
                version_ = TrimmedText(AsText(*bytes));
                // The version becomes part of the manifest and hash file names in the next step,
                // so it is checked before any path is built from it.
                if (!IsSafeName(version_)) {
                    Fail("Package '" + name + "' cannot be initialised: its version file '" + path + "' holds no usable version.");
                    return;
                }
                step_ = 1;
                progress = 0.3f;
                return;
            }
            case 1: {
                manifest_ = ReadManifestFiles(folder_, name, version_, why);
                if (!manifest_) {
                    Fail("Package '" + name + "' cannot be initialised: " + why + ".");
                    return;
                }
                step_ = 2;
                progress = 0.6f;
                return;
            }
            // Activation comes before Succeed, so whoever sees the operation succeed finds the
            // manifest active. The manifest is moved out here, so this step can run only once.
            default: {
                package->State(InternalKey()).ActivateManifest(std::move(*manifest_));
                Succeed();
            }
        }
    }

private:
    std::weak_ptr<Package> package_;
    std::string folder_;
    int step_ = 0;
    std::string version_;
    std::optional<PackageManifest> manifest_;
};

// Initialisation and bundle paths share one folder, so the manifest and the bundles it lists are
// expected side by side.
class OfflineMode final : public PlayModeImpl {
public:
    explicit OfflineMode(std::string folder) : folder_(std::move(folder)) {}
    PlayMode Mode() const override { return PlayMode::Offline; }
    std::shared_ptr<OperationState> CreateInitialization(const std::shared_ptr<Package>& package) override {
        return std::make_shared<BuiltinInitialization>(package, folder_);
    }
    // The offline mode's version is the one it holds: the built-in one (none without a manifest).
    std::shared_ptr<VersionRequestState> CreateVersionRequest(const std::shared_ptr<Package>& package, bool, double) override {
        if (!package->State(InternalKey()).manifest) return FinishedVersionRequest(std::nullopt, "");
        return FinishedVersionRequest(package->GetPackageVersion(), "");
    }
    // Reads no files: asking for the held version succeeds with nothing to do, and any other
    // fails. Holding "1.0", a request for "1.1" is refused.
    std::shared_ptr<OperationState> CreateManifestUpdate(const std::shared_ptr<Package>& package, const std::string& version, bool,
                                                         double) override {
        const std::string held = package->GetPackageVersion();
        if (version == held) return FinishedOperation("");
        return FinishedOperation("Package '" + package->PackageName() + "' is in the offline mode and holds only version '" + held +
                                 "', not '" + version + "'.");
    }
    // Only builds the path, without looking whether the file exists. A refused name gives an empty
    // path with `error` set.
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

// A mode that this build cannot run: its initialisation fails and says why.
class UnavailableMode final : public PlayModeImpl {
public:
    // `why` must not be empty, because FinishedVersionRequest would take an empty reason as
    // success.
    UnavailableMode(PlayMode mode, std::string why) : mode_(mode), why_(std::move(why)) {}
    PlayMode Mode() const override { return mode_; }
    std::shared_ptr<OperationState> CreateInitialization(const std::shared_ptr<Package>&) override { return Refused(); }
    std::shared_ptr<VersionRequestState> CreateVersionRequest(const std::shared_ptr<Package>&, bool, double) override {
        return FinishedVersionRequest(std::nullopt, why_);
    }
    std::shared_ptr<OperationState> CreateManifestUpdate(const std::shared_ptr<Package>&, const std::string&, bool, double) override {
        return Refused();
    }
    std::string LocalBundlePath(const ManifestBundle&, std::string& error) const override {
        error = why_;
        return {};
    }

private:
    std::shared_ptr<OperationState> Refused() const {
        // Fails in the first frame step, like every initialisation that fails.
        class RefusedOperation final : public OperationState {
        public:
            // Keeps its own copy of the reason, so the operation does not depend on the mode that
            // made it.
            explicit RefusedOperation(std::string why) : why_(std::move(why)) {}
            void Update() override { Fail(why_); }

        private:
            std::string why_;
        };
        return std::make_shared<RefusedOperation>(why_);
    }

    PlayMode mode_;
    std::string why_;
};

}  // namespace

// The std::get calls rely on ModeOf naming the alternative that `parameters` holds; a mismatch
// would throw std::bad_variant_access.
std::unique_ptr<PlayModeImpl> MakePlayMode(const InitParameters& parameters, const std::string& packageName) {
    switch (ModeOf(parameters)) {
        case PlayMode::EditorSimulate:
            return std::make_unique<UnavailableMode>(
                PlayMode::EditorSimulate, "The editor-simulation mode needs an editor's simulated build, and this engine has no editor.");
        case PlayMode::Offline:
            return std::make_unique<OfflineMode>(PackageFiles::BuiltinPackageFolder(packageName));
        case PlayMode::HostServer:
            return MakeHostServerMode(std::get<HostServerParameters>(parameters), packageName);
        case PlayMode::Web:
            return MakeWebMode(std::get<WebParameters>(parameters), packageName);
    }
    // Reached only for a mode value that no case above handles. The caller still gets a mode
    // object, whose initialisation fails with this text.
    return std::make_unique<UnavailableMode>(ModeOf(parameters), "Unknown play mode.");
}

}  // namespace Packages::detail
