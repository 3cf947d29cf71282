/*
 * Packs a folder of assets into bundles and writes them, with a manifest, its hash and a version
 * file, to a server folder and to the app's built-in folder. Build first gathers and checks the
 * assets, groups them by location, and computes every bundle and manifest in memory. It then
 * stages both outputs in full and moves them into place, so bad input is refused before anything
 * is written. Problems found by the checks here are raised as BuildError. ParseArguments fills the
 * Settings that Build takes.
 */
#include "Tools/ContentBuilder/ContentBuild.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "Engine/Content/AssetDecoding.h"
#include "Engine/Content/BundleFormat.h"
#include "Engine/Content/ContentNaming.h"
#include "Engine/Content/Crc32.h"
#include "Packages/PackageFiles.h"

namespace ContentBuilder {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr char kRoot[] = "Assets/BundleRes/";

// One file to pack: its name inside the content, where it was read from, and its whole contents in
// memory.
struct Asset {
    std::string location;
    fs::path source;
    Engine::AssetKind kind;
    std::vector<std::uint8_t> bytes;
};

struct Bundle {
    std::string name;
    // Points into the vector that Gather returned, which must stay alive and unchanged while the
    // bundles are in use.
    std::vector<const Asset*> assets;
    bool scrambled = false;
    // The bytes as they go to disk, after scrambling if the bundle is scrambled.
    std::vector<std::uint8_t> stored;
    Packages::ManifestBundle entry;
};

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BuildError("cannot read '" + path.string() + "'");
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes through a temporary name and renames it into place, so a file is never half written.
void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    // The temporary file sits beside its target, so the rename stays within one folder; the
    // process id keeps two running builds from sharing the name.
    const fs::path temp = path.string() + ".tmp-" + std::to_string(::getpid());
    {
        // The inner block closes the stream before the file is renamed.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw BuildError("cannot write '" + temp.string() + "'");
    }
    fs::rename(temp, path);
}
void WriteFile(const fs::path& path, const std::string& text) { WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end())); }

// A location is plain parts below "Assets/BundleRes/<world>/", without anything that reads as a path trick.
void CheckLocation(const std::string& location, const std::string& from) {
    if (location.rfind(kRoot, 0) != 0) throw BuildError(from + ": the location '" + location + "' does not begin with \"" + kRoot + "\"");
    // sizeof counts the terminating zero, so one is taken off to get the prefix's length.
    const std::string rest = location.substr(sizeof(kRoot) - 1);
    std::size_t parts = 0, start = 0;
    while (true) {
        const auto slash = rest.find('/', start);
        const std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // A leading, doubled or trailing slash shows up here as an empty part.
        if (part.empty() || part == "." || part == "..") throw BuildError(from + ": the location '" + location + "' has an empty, '.' or '..' part");
        ++parts;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // At least a world folder and a file name are needed: "Assets/BundleRes/W/a.png" has two parts
    // and passes, "Assets/BundleRes/a.png" has one and is refused.
    if (parts < 2) throw BuildError(from + ": the location '" + location + "' names no world folder");
    // Read as unsigned, because the bytes of non-ASCII UTF-8 text could be negative as plain char
    // and would then count as control characters.
    for (unsigned char c : location) {
        if (c < 0x20 || c == '\\' || c == 0x7f) throw BuildError(from + ": the location '" + location + "' holds a control character or a backslash");
    }
    if (location.size() > Engine::BundleFormat::MaxNameLength) throw BuildError(from + ": the location '" + location + "' is too long");
}

// Checks that an asset file is what its suffix says; data-asset types are the game's, so only their shape is checked.
void CheckAsset(const Asset& a) {
    const std::string where = a.source.string();
    try {
        if (a.kind == Engine::AssetKind::Data) {
            // A syntax error raises the JSON library's own exception, which the last handler below
            // turns into a BuildError with the file's path.
            const auto json = Json::parse(a.bytes.begin(), a.bytes.end());
            if (!json.is_object()) throw BuildError(where + ": a data asset is a JSON object");
            for (auto it = json.begin(); it != json.end(); ++it) {
                if (it.key() != "type" && it.key() != "fields") throw BuildError(where + ": a data asset has an unknown key '" + it.key() + "'");
            }
            auto type = json.find("type");
            if (type == json.end() || !type->is_string() || type->get<std::string>().empty()) throw BuildError(where + ": a data asset names its type");
            // The fields may be left out, but the type may not.
            auto fields = json.find("fields");
            if (fields != json.end() && !fields->is_object()) throw BuildError(where + ": the fields of a data asset are a JSON object");
            return;
        }
        (void)Engine::DecodeAsset(a.kind, Engine::AssetNameOfPath(a.location), a.bytes);
    } catch (const BuildError&) {
        // Passed on as it is, since its text already begins with the path that the next handler
        // would add.
        throw;
    } catch (const std::exception& e) {
        throw BuildError(where + ": " + e.what());
    }
}

// Collects the assets of the content folder and the extra files, sorted by location, with each
// location used once. The whole list is read before the contents are checked. Without a content
// folder the extra files alone can make up the build.
std::vector<Asset> Gather(const Settings& s) {
    std::vector<Asset> assets;
    std::set<std::string> seen;
    const fs::path root = fs::path(s.contentFolder) / "Assets" / "BundleRes";
    std::error_code ec;
    if (!s.contentFolder.empty()) {
        if (!fs::is_directory(s.contentFolder, ec)) throw BuildError("the content folder '" + s.contentFolder + "' does not exist");
        if (fs::is_directory(root, ec)) {
            std::vector<fs::path> files;
            for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec)) {
                const auto name = it->path().filename().string();
                if (!name.empty() && name[0] == '.') {
                    // Keeps the walk out of a folder whose name begins with a dot, so nothing
                    // below it is packed.
                    if (it->is_directory()) it.disable_recursion_pending();
                    continue;
                }
                if (it->is_regular_file()) files.push_back(it->path());
            }
            // A listing error also ends the loop, so it is checked here; otherwise a partial list
            // would pass for the whole content.
            if (ec) throw BuildError("cannot list '" + root.string() + "': " + ec.message());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) {
                const std::string location = kRoot + fs::relative(f, root).generic_string();
                CheckLocation(location, f.string());
                seen.insert(location);
                assets.push_back({location, f, Engine::AssetKindOfPath(location), ReadFile(f)});
            }
        }
    }
    for (const auto& [location, path] : s.extraFiles) {
        CheckLocation(location, "--extra " + location);
        if (!fs::is_regular_file(path, ec)) throw BuildError("--extra " + location + ": there is no file '" + path + "'");
        // The set also holds the extra files added so far, so the same location given twice with
        // --extra is refused as well.
        if (!seen.insert(location).second) throw BuildError("--extra " + location + ": the content folder has an asset at that location already");
        assets.push_back({location, path, Engine::AssetKindOfPath(location), ReadFile(path)});
    }
    if (assets.empty()) throw BuildError("there is nothing to build: no files under '" + root.string() + "' and no extra files");
    // Sorting makes the order depend on the locations alone, not on the directory listing or on
    // the order of the extra files.
    std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.location < b.location; });
    for (const auto& a : assets) CheckAsset(a);
    return assets;
}

// Keeps ASCII letters and digits, with letters in lower case, and turns every other byte into '_',
// whatever the locale. It works by bytes, so a two-byte UTF-8 letter becomes two underscores:
// "UI-é" gives "ui___".
std::string Lower(std::string text) {
    for (auto& c : text) {
        const auto u = static_cast<unsigned char>(c);
        c = (u >= 'A' && u <= 'Z') ? static_cast<char>(u - 'A' + 'a') : ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) ? c : '_';
    }
    return text;
}

// Reads the built-in file manifest that is there already, keeping the entries of other packages.
std::vector<BuildinFileManifest::Element> ExistingEntries(const fs::path& path, const std::string& packageName) {
    std::vector<BuildinFileManifest::Element> kept;
    std::error_code ec;
    // No manifest yet is the normal case for a first build and gives an empty list.
    if (!fs::exists(path, ec)) return kept;
    std::shared_ptr<BuildinFileManifest> existing;
    try {
        const auto bytes = ReadFile(path);
        existing = BuildinFileManifest::FromJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const std::exception& e) {
        // Stops the build instead of starting afresh, because a new manifest would lose the other
        // packages' entries.
        throw BuildError("the built-in file manifest '" + path.string() + "' that is there already cannot be read: " + e.what());
    }
    for (const auto& e : existing->BuildinFiles) {
        if (e.PackageName.empty() || e.FileName.empty()) {
            throw BuildError("the built-in file manifest '" + path.string() + "' that is there already has a broken entry");
        }
        // This package's old entries are dropped here; Build adds the new ones in their place.
        if (e.PackageName != packageName) kept.push_back(e);
    }
    return kept;
}

void CopyTree(const fs::path& from, const fs::path& to) {
    for (const auto& e : fs::recursive_directory_iterator(from)) {
        const auto name = e.path().filename().string();
        if (!name.empty() && name[0] == '.') continue;
        if (!e.is_regular_file()) continue;
        // WriteFile creates the parent folders as needed, so folders without files are not carried
        // over.
        WriteFile(to / fs::relative(e.path(), from), ReadFile(e.path()));
    }
}

// The new files of one output, written in full into a hidden folder inside it before any of them
// is put in place, so that a build that fails anywhere changes neither output.
class StagedOutput {
public:
    // `tag` tells the staging folders of two outputs apart (they may share a folder).
    StagedOutput(fs::path target, std::string tag) : target_(std::move(target)), tag_(std::move(tag)) {}
    // Not copyable, because the destructor deletes folders: a copy going away would remove the
    // files that the other still stages.
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;
    ~StagedOutput() { Discard(); }

    const fs::path& Target() const { return target_; }
    const fs::path& Folder() const { return folder_; }

    // Makes the output folder (remembering the folders it had to create) and the staging folder.
    void Open() {
        fs::path missing;
        // Climbs until a folder exists, keeping the last missing one. For "/out/a/b" with only
        // "/out" present, it passes "/out/a/b" and "/out/a" and remembers "/out/a", so removing
        // that one undoes all that was created.
        for (fs::path p = fs::absolute(target_); !p.empty() && !fs::exists(p); p = p.parent_path()) {
            missing = p;
            // The root is its own parent, so without this the climb would not end.
            if (p == p.parent_path()) break;
        }
        fs::create_directories(target_);
        created_ = missing;
        // Lying inside the output folder, the staging folder is normally on the same filesystem,
        // which fs::rename needs.
        folder_ = target_ / (".staging-" + tag_ + "-" + std::to_string(::getpid()));
        // An earlier process with the same id may have left a folder of this name; its files must
        // not slip into this build.
        fs::remove_all(folder_);
        fs::create_directory(folder_);
    }

    // Moves the staged entry at `relative` into place, replacing what is there; a folder is
    // replaced as a whole.
    void Put(const fs::path& relative) {
        const fs::path from = folder_ / relative;
        const fs::path to = target_ / relative;
        fs::create_directories(to.parent_path());
        // A rename cannot replace a folder that has files in it, so the old one goes first. A
        // plain file is simply replaced by the rename.
        if (fs::is_directory(from)) fs::remove_all(to);
        fs::rename(from, to);
    }
    // Every staged file (not folder) below `relative`, as paths relative to the staging folder.
    std::vector<fs::path> Files(const fs::path& relative = {}) const {
        std::vector<fs::path> files;
        const fs::path root = folder_ / relative;
        if (!fs::exists(root)) return files;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (e.is_regular_file()) files.push_back(fs::relative(e.path(), folder_));
        }
        // The list is complete before it is returned, so a caller can move the files while going
        // through it.
        std::sort(files.begin(), files.end());
        return files;
    }

    // Removes what is left of the staging folder. Before anything was put in place it also
    // removes the output folders that Open created, leaving the output as it was.
    void Discard() noexcept {
        // Errors go into a code that is ignored, because this also runs from the destructor and
        // must not throw.
        std::error_code ec;
        if (!folder_.empty()) fs::remove_all(folder_, ec);
        // Clearing both paths makes a second call do nothing.
        folder_.clear();
        if (!committed_ && !created_.empty()) fs::remove_all(created_, ec);
        created_.clear();
    }
    void MarkCommitted() { committed_ = true; }

private:
    fs::path target_;
    std::string tag_;
    fs::path folder_;
    fs::path created_;  // the outermost folder that Open created, if any
    // Once set, Discard keeps the output folders, because they may hold files already put in
    // place.
    bool committed_ = false;
};

}  // namespace

// Names the bundle by the world folder and the folder below it.
// "Assets/BundleRes/W1/Hero/Skin/a.png" gives "w1_hero", as deeper folders do not count, and
// "Assets/BundleRes/W1/a.png" gives "w1". Since Lower folds case and punctuation, folders that
// differ only in those share a bundle.
std::string BundleNameOf(const std::string& location) {
    const std::string rest = location.substr(std::min(location.size(), sizeof(kRoot) - 1));
    const auto first = rest.find('/');
    const std::string world = rest.substr(0, first);
    const auto second = first == std::string::npos ? std::string::npos : rest.find('/', first + 1);
    if (second == std::string::npos) return Lower(world);
    return Lower(world) + "_" + Lower(rest.substr(first + 1, second - first - 1));
}

Result Build(const Settings& s) {
    // Both names become parts of file names, and the package name also names a folder in the
    // built-in output.
    if (!Packages::IsSafeName(s.packageName)) throw BuildError("the package name '" + s.packageName + "' is not a plain name");
    if (!Packages::IsSafeName(s.packageVersion)) throw BuildError("the version '" + s.packageVersion + "' is not a plain name (letters, digits, '.', '_', '-')");
    if (s.serverFolder.empty()) throw BuildError("no server output folder (--server-out)");
    if (s.builtinFolder.empty()) throw BuildError("no built-in output folder (--builtin-out)");
    if (s.scrambleKey == 0 && !s.scrambledBundles.empty()) throw BuildError("the key 0 would leave the scrambled bundles as they are");

    const auto assets = Gather(s);
    // An ordered map, so bundles enter the manifest sorted by name and the same content gives the
    // same order.
    std::map<std::string, Bundle> bundles;
    for (const auto& a : assets) {
        auto& b = bundles[BundleNameOf(a.location)];
        b.name = BundleNameOf(a.location);
        b.assets.push_back(&a);
    }
    for (const auto& name : s.scrambledBundles) {
        // A single "*" marks every bundle; otherwise each name must be one that BundleNameOf gave,
        // so a typing error cannot leave a bundle unscrambled unnoticed.
        if (name == "*") {
            for (auto& [n, b] : bundles) b.scrambled = true;
            continue;
        }
        auto it = bundles.find(name);
        if (it == bundles.end()) {
            std::string known;
            for (const auto& [n, b] : bundles) known += (known.empty() ? "" : ", ") + n;
            throw BuildError("--scramble names the bundle '" + name + "', which the content does not make (it makes: " + known + ")");
        }
        it->second.scrambled = true;
    }

    Result result;
    auto& m = result.manifest;
    m.packageName = s.packageName;
    m.packageVersion = s.packageVersion;
    for (auto& [name, b] : bundles) {
        Engine::BundleWriter writer;
        for (const Asset* a : b.assets) writer.Add(a->location, a->kind, a->bytes);
        b.stored = writer.Build();
        // Taken before scrambling, so this checksum belongs to the plain bundle, while the size,
        // the other checksum and the SHA-256 below describe the stored bytes.
        const std::uint32_t bundleCrc = Engine::Crc32(b.stored);
        if (b.scrambled) Packages::XorBytes(b.stored, s.scrambleKey);
        // The file name is derived from this hash of the stored bytes, so it changes with the
        // content, and with the key for a scrambled bundle.
        const std::string sha = Packages::Sha256Hex(b.stored);
        b.entry = {name, Packages::PackageFiles::BundleFileName(sha), b.stored.size(), Engine::CrcText(Engine::Crc32(b.stored)), sha, b.scrambled, bundleCrc};
        m.bundles.push_back(b.entry);
        for (const Asset* a : b.assets) m.assets.push_back({a->location, name, a->kind});
    }
    // The loop above adds assets bundle by bundle, so they need sorting again to be in order of
    // location across bundles.
    std::sort(m.assets.begin(), m.assets.end(), [](const auto& a, const auto& b) { return a.location < b.location; });
    const std::string manifestJson = m.ToJson();
    (void)Packages::PackageManifest::Parse(manifestJson);  // what the package manager will read back
    // Computed from the same text that is written as the manifest; any later change to that text
    // would make the hash wrong.
    const std::string hash = Packages::Sha256Hex(std::vector<std::uint8_t>(manifestJson.begin(), manifestJson.end())) + "\n";

    const fs::path builtin(s.builtinFolder);
    const fs::path resources = builtin / "Resources";
    const fs::path builtinManifestPath = resources / (std::string(BuiltinManifestName) + Engine::ContentNaming::DataAssetSuffix);
    BuildinFileManifest builtinManifest;
    // Read before anything is written, so an unreadable manifest stops the build with both outputs
    // untouched.
    builtinManifest.BuildinFiles = ExistingEntries(builtinManifestPath, s.packageName);
    for (const auto& b : m.bundles) {
        BuildinFileManifest::Element e;
        e.PackageName = s.packageName;
        e.FileName = b.fileName;
        // The checksum of the stored file, not that of the plain bundle.
        e.FileCRC32 = b.crc;
        builtinManifest.BuildinFiles.push_back(std::move(e));
    }
    // Optional files of the app's own, copied into the built-in output; the path stays empty when
    // there is no content folder.
    const fs::path builtinSource = s.contentFolder.empty() ? fs::path() : fs::path(s.contentFolder) / "Builtin";
    std::error_code ec;
    if (!builtinSource.empty() && fs::exists(builtinSource / fs::relative(builtinManifestPath, builtin), ec)) {
        throw BuildError("'" + (builtinSource / "Resources").string() + "' holds a " + BuiltinManifestName + " of its own; the builder writes that one");
    }

    // Everything is known and checked: write. Both outputs are staged in full first; only then
    // do their files go into place, the server's version file last (a reader that sees the new
    // version finds its manifest and bundles).
    const fs::path shippedRelative = fs::path(Packages::PackageFiles::BuiltinRootFolder) / s.packageName;
    const std::string versionFile = Packages::PackageFiles::VersionFileName(s.packageName);
    // Declared outside the try block, so the staging folders are removed when the function ends,
    // whether by return or by exception.
    StagedOutput server(s.serverFolder, "server");
    StagedOutput shipped(builtin, "builtin");
    try {
        // Writes the same set of package files for both outputs, so the shipped package matches
        // the one on the server.
        auto writePackage = [&](const fs::path& folder) {
            for (const auto& [name, b] : bundles) WriteFile(folder / b.entry.fileName, b.stored);
            WriteFile(folder / Packages::PackageFiles::ManifestFileName(s.packageName, s.packageVersion), manifestJson);
            WriteFile(folder / Packages::PackageFiles::ManifestHashFileName(s.packageName, s.packageVersion), hash);
            WriteFile(folder / versionFile, s.packageVersion + "\n");
        };
        server.Open();
        shipped.Open();
        writePackage(server.Folder());
        writePackage(shipped.Folder() / shippedRelative);
        if (!builtinSource.empty() && fs::is_directory(builtinSource, ec)) CopyTree(builtinSource, shipped.Folder());
        WriteFile(shipped.Folder() / fs::relative(builtinManifestPath, builtin), builtinManifest.ToJson());

        // Marked before the first move: from here on a failure must not delete the output folders,
        // which may already hold new files.
        server.MarkCommitted();
        shipped.MarkCommitted();
        for (const auto& file : server.Files()) {
            // The staged paths are relative and the version file lies at the top, so its bare name
            // is enough to find it.
            if (file != versionFile) server.Put(file);
        }
        // The package's built-in folder is replaced wholesale; the other files one by one.
        shipped.Put(shippedRelative);
        // The package folder has been moved out of staging by now, so this lists just the
        // remaining files, such as the built-in manifest.
        for (const auto& file : shipped.Files()) shipped.Put(file);
        server.Put(versionFile);
    } catch (const fs::filesystem_error& e) {
        throw BuildError(std::string("writing the output failed: ") + e.what());
    }
    return result;
}

Settings ParseArguments(const std::vector<std::string>& arguments) {
    Settings s;
    // Cleared so that the check at the end asks for --package whatever name Settings starts with.
    s.packageName.clear();
    // Moves the caller's index on to the value, so the loop does not read it as an argument. The
    // next text is taken as it is, even if it begins with "--".
    auto value = [&](std::size_t& i) -> const std::string& {
        if (i + 1 >= arguments.size()) throw BuildError(arguments[i] + " needs a value");
        return arguments[++i];
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--content") s.contentFolder = value(i);
        else if (a == "--package") s.packageName = value(i);
        else if (a == "--version") s.packageVersion = value(i);
        else if (a == "--server-out") s.serverFolder = value(i);
        else if (a == "--builtin-out") s.builtinFolder = value(i);
        else if (a == "--scramble") s.scrambledBundles.push_back(value(i));
        else if (a == "--key") {
            const std::string& text = value(i);
            std::size_t used = 0;
            unsigned long key = 0;
            try {
                // Base 0 lets the prefix choose: "16" and "0x10" both give 16, while a leading
                // zero means octal, so "010" gives 8.
                key = std::stoul(text, &used, 0);
            } catch (const std::exception&) {
                used = 0;
            }
            // Text left over, as in "12x", shows as a count shorter than the text. A failed
            // conversion sets the count to 0, which equals the length of an empty text, so that
            // case is tested by itself. "-1" wraps to a huge number and fails the range test.
            if (used != text.size() || text.empty() || key > 255) throw BuildError("--key takes a byte, 0 to 255 (or 0x00 to 0xff), not '" + text + "'");
            s.scrambleKey = static_cast<std::uint8_t>(key);
        } else if (a == "--extra") {
            const std::string& pair = value(i);
            // Split at the first '=', so the file path may contain one but the location may not:
            // "a=b=c" gives the location "a" and the path "b=c".
            const auto eq = pair.find('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == pair.size()) throw BuildError("--extra takes <location>=<file path>, not '" + pair + "'");
            s.extraFiles.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
        } else {
            throw BuildError("unknown argument '" + a + "'");
        }
    }
    if (s.packageName.empty()) throw BuildError("no package name (--package)");
    if (s.packageVersion.empty()) throw BuildError("no version (--version)");
    // Extra files alone are enough for a build. The two output folders are checked by Build.
    if (s.contentFolder.empty() && s.extraFiles.empty()) throw BuildError("no content folder (--content)");
    return s;
}

}  // namespace ContentBuilder
