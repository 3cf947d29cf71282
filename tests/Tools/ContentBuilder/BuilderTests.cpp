/*
 * Runs the content builder on a small content tree written to disk and checks the result from two
 * sides: the files in the server and built-in folders, and the package as the offline mode loads
 * it. The fixture writes the input and hands out settings that point at it; its tests alter the
 * tree or the settings, build, and read the outputs back. The built-in folder has to be set on
 * Application before BuiltinResources, Scenes or an offline package read from it. Other tests
 * cover argument parsing, run the builder program as a process of its own, and load demo content
 * that was built beforehand.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sys/wait.h>

#include "Engine/Content/AudioAssets.h"
#include "Engine/Content/BuiltinResources.h"
#include "Engine/Content/ContentNaming.h"
#include "support/ContentTestUtil.h"
#include "Engine/Content/DataAsset.h"
#include "Engine/Content/RawBytesAsset.h"
#include "Engine/Content/SceneAssets.h"
#include "Engine/Content/Scenes.h"
#include "Engine/Content/SpriteAssets.h"
#include "support/PackageTestUtil.h"
#include "Tools/ContentBuilder/ContentBuild.h"

using namespace Packages;
using namespace PackageTest;
using ContentBuilder::BuildError;
namespace fs = std::filesystem;

namespace {

// The layer's built-in file manifest, read through the layer's own type.
using FileManifest = BuildinFileManifest;

// Binary mode hands the bytes back unchanged, which the hash and size checks rely on. A file that
// cannot be opened reads as an empty string instead of failing here, so a missing file shows only
// where the text is compared.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Owns an input tree, an output parent folder and a module file, all with paths that extend the
// inherited `builtin` path. The output folder is deliberately not created: a test may take its
// existence as proof that a build wrote something.
class BuilderTest : public PackageWorld {
protected:
    BuilderTest() {
        content = builtin.string() + "-content";
        out = builtin.string() + "-out";
        // Clears what a run that ended before its destructor may have left. Stale input would
        // change the asset counts, and a stale output folder would look like something a failing
        // build wrote.
        fs::remove_all(content);
        fs::remove_all(out);
        // W is the world, and each folder directly below it becomes one bundle named after both in
        // lower case: W/MapTxt gives w_maptxt. Deeper folders do not split further, so Audio/BGM
        // and Audio/Mixer both go into w_audio.
        const fs::path w = fs::path(content) / "Assets/BundleRes/W";
        WriteFile(w / "Levels/Main.scene", R"({"objects":[{"name":"MainRoot","children":[{"name":"Hero"}]}]})");
        WriteFile(w / "Audio/BGM/Theme.wav", ContentTest::Wave(1, 8000, 400));
        WriteFile(w / "Audio/Mixer/AudioMix.mixer", R"({"groups":["Master","Master/Sound","Master/Music"],"parameters":{"Sound":0,"bgm":0}})");
        WriteFile(w / "Atlas/Sprites_UI.sheet", R"({"width":16,"height":16,"sprites":[{"name":"dot","x":0,"y":0,"width":1,"height":1}]})");
        WriteFile(w / "UIRaw/Avatars/Face.png", ContentTest::Png(4, 4));
        WriteFile(w / "Templates/Tree.tmpl", R"({"objects":[{"name":"Tree"}]})");
        // The type name "Notes" has to be registered before this asset can be loaded as data; the
        // offline test does so just before it opens the package.
        WriteFile(w / "Data/Notes.asset", R"({"type":"Notes","fields":{}})");
        WriteFile(w / "MapTxt/Map1.txt", "1,2");
        // Keeps the Codes folder in the tree without giving it an asset. The w_codes bundle gets
        // its content from the extra file named in Settings.
        WriteFile(w / "Codes/.gitkeep", "");
        // Files under Builtin go into the built-in output as they are and are not assets of the
        // package, so they do not count in the manifest.
        WriteFile(fs::path(content) / "Builtin/Scenes/Start.scene", R"({"objects":[{"name":"GameManager"}]})");
        WriteFile(fs::path(content) / "Builtin/Resources/Audio/Title.wav", ContentTest::Wave(1, 8000, 80));
        WriteFile(fs::path(content) / "CMakeLists.txt", "# not content");
        code = builtin.string() + "-HotUpdate.so";
        // The literal is in two pieces because a hex escape takes every hex digit that follows:
        // written as one, the E of ELF would be read as part of the escape.
        WriteFile(code, Bytes("\x7f" "ELF module bytes"));
    }
    ~BuilderTest() override {
        fs::remove_all(content);
        fs::remove_all(out);
        fs::remove(code);
    }

    // The flavour names a subfolder of the output, so one test can build twice without the builds
    // touching each other: "a" gives out/a/server and out/a/builtin. The input is the same for
    // every flavour.
    ContentBuilder::Settings Settings(const std::string& flavour = "a") const {
        ContentBuilder::Settings s;
        s.contentFolder = content;
        s.packageName = "DefaultPackage";
        s.packageVersion = "1.2.0";
        s.scrambledBundles = {"w_audio"};
        // Each pair holds the location the asset gets in the package, then the file on disk that
        // supplies its bytes.
        s.extraFiles = {{"Assets/BundleRes/W/Codes/HotUpdate.dll.bytes", code}};
        s.serverFolder = out + "/" + flavour + "/server";
        s.builtinFolder = out + "/" + flavour + "/builtin";
        return s;
    }

    // All three are paths; `code` is that of the module file, not its bytes. `out` is the parent
    // of every flavour's server and built-in folders.
    std::string content, out, code;
};

}  // namespace

TEST_F(BuilderTest, TheBuildReadsBackInTheOfflineMode) {
    const auto s = Settings();
    const auto result = ContentBuilder::Build(s);
    const auto& m = result.manifest;
    // Eight files in the world folder and the extra module make nine.
    EXPECT_EQ(m.assets.size(), 9u);  // the .gitkeep and the top-level files are not content
    std::vector<std::string> names;
    for (const auto& b : m.bundles) names.push_back(b.name);
    // The vectors are compared in order, so this also fixes that bundles are listed by name. Nine
    // assets make eight bundles because the wave and the mixer share w_audio.
    EXPECT_EQ(names, (std::vector<std::string>{"w_atlas", "w_audio", "w_codes", "w_data", "w_levels", "w_maptxt", "w_templates", "w_uiraw"}));
    EXPECT_TRUE(m.FindBundle("w_audio")->encrypted);
    EXPECT_FALSE(m.FindBundle("w_levels")->encrypted);

    // The server folder: version, manifest with its hash, bundles named by their content hash.
    const fs::path server = s.serverFolder;
    EXPECT_EQ(ReadText(server / "DefaultPackage.version"), "1.2.0\n");
    const std::string manifestText = ReadText(server / "DefaultPackage_1.2.0.manifest");
    // The hash covers the manifest text exactly as stored, and the hash file ends in a newline
    // that is not part of the hash.
    EXPECT_EQ(ReadText(server / "DefaultPackage_1.2.0.manifest.sha256"), Sha256Hex(Bytes(manifestText)) + "\n");
    EXPECT_EQ(PackageManifest::Parse(manifestText).ToJson(), m.ToJson());
    // Name, size and crc all describe the file as stored, which for w_audio means after
    // scrambling. A downloaded file can thus be checked without the key.
    for (const auto& b : m.bundles) {
        const auto bytes = ContentTest::Bytes(ReadText(server / b.fileName));
        EXPECT_EQ(b.fileName, Sha256Hex(bytes) + ".bundle");
        EXPECT_EQ(b.size, bytes.size());
        EXPECT_EQ(b.crc, Engine::CrcText(Engine::Crc32(bytes)));
        EXPECT_EQ(ReadText(fs::path(s.builtinFolder) / "pkg/DefaultPackage" / b.fileName), ReadText(server / b.fileName));
    }
    // A scrambled file is the bundle XOR the key, exactly as long; its bundle CRC is that of the bundle.
    auto audio = ContentTest::Bytes(ReadText(server / m.FindBundle("w_audio")->fileName));
    // XOR with the same key undoes itself, so this turns the stored bytes back into the plain
    // bundle. Settings leaves the key alone, hence the default one.
    XorBytes(audio, BundleScrambling::DefaultKey);
    EXPECT_EQ(std::string(audio.begin(), audio.begin() + 8), "EKBUNDLE");
    EXPECT_EQ(Engine::Crc32(audio), m.FindBundle("w_audio")->bundleCrc);

    // The built-in folder: the shipped package, the copied built-in files and the built-in file manifest.
    Engine::Application::SetBuiltinFolder(s.builtinFolder);
    // BuiltinResources looks in the folder set just above, so this reads the builder's output and
    // not the fixture's input.
    auto shipped = Engine::BuiltinResources::Load<FileManifest>(ContentBuilder::BuiltinManifestName);
    ASSERT_TRUE(shipped);
    // The loop below indexes both lists with the same i, so a difference in length has to end the
    // test here. Entries must also come in the manifest's bundle order.
    ASSERT_EQ(shipped->BuildinFiles.size(), m.bundles.size());
    for (std::size_t i = 0; i < m.bundles.size(); ++i) {
        EXPECT_EQ(shipped->BuildinFiles[i].PackageName, "DefaultPackage");
        EXPECT_EQ(shipped->BuildinFiles[i].FileName, m.bundles[i].fileName);
        EXPECT_EQ(shipped->BuildinFiles[i].FileCRC32, m.bundles[i].crc);
    }
    EXPECT_TRUE(Engine::BuiltinResources::Load<Engine::SoundClip>("Audio/Title"));
    EXPECT_TRUE(Engine::Scenes::Load("Start").IsSucceeded());
    EXPECT_FALSE(fs::exists(fs::path(s.builtinFolder) / "CMakeLists.txt"));

    // Every asset loads through the offline mode; the scrambled ones through the decryption service.
    Engine::DataAssetTypes::Register<FileManifest>("Notes");
    auto package = InitOffline("DefaultPackage", std::make_shared<XorDecryption>());
    EXPECT_EQ(package->GetPackageVersion(), "1.2.0");
    // The plain LoadAssetSync is used for every kind of asset, so each content format has to be
    // readable without the caller naming a type.
    for (const auto& a : m.assets) {
        auto h = package->LoadAssetSync(a.location);
        EXPECT_TRUE(h.IsSucceeded()) << a.location << ": " << h.Error();
    }
    auto module = package->LoadAssetSync<Engine::RawBytesAsset>("Assets/BundleRes/W/Codes/HotUpdate.dll.bytes");
    EXPECT_EQ(module.GetAsset<Engine::RawBytesAsset>()->Text(), "\x7f" "ELF module bytes");
    auto scene = package->LoadSceneAsync("Assets/BundleRes/W/Levels/Main" + std::string(Engine::ContentNaming::SceneSuffix));
    // The scene loads over time, and Wait must report that it finished before its result means
    // anything.
    ASSERT_TRUE(Wait(scene));
    EXPECT_TRUE(scene.IsSucceeded()) << scene.Error();
    // Hero is a child of MainRoot in the scene file, so finding it shows that nested objects were
    // built and not just the roots.
    EXPECT_TRUE(Engine::SceneObject::Find("Hero"));
}

// The two builds differ in their output folders alone, so equal manifests show that neither the
// output path nor the moment of the build leaks into the result. Comparing JSON text also holds
// the order of the entries fixed.
TEST_F(BuilderTest, TheSameInputBuildsTheSameFiles) {
    const auto a = ContentBuilder::Build(Settings("a"));
    const auto b = ContentBuilder::Build(Settings("b"));
    EXPECT_EQ(a.manifest.ToJson(), b.manifest.ToJson());
    // A rebuild into the same built-in folder replaces the shipped package.
    auto s = Settings("a");
    s.packageVersion = "1.3.0";
    // The star stands for every bundle, where a name stands for one.
    s.scrambledBundles = {"*"};
    const auto c = ContentBuilder::Build(s);
    for (const auto& bundle : c.manifest.bundles) EXPECT_TRUE(bundle.encrypted);
    EXPECT_FALSE(fs::exists(fs::path(s.builtinFolder) / "pkg/DefaultPackage/DefaultPackage_1.2.0.manifest"));
    EXPECT_TRUE(fs::exists(fs::path(s.builtinFolder) / "pkg/DefaultPackage/DefaultPackage_1.3.0.manifest"));
    // The server keeps every version.
    EXPECT_TRUE(fs::exists(fs::path(s.serverFolder) / "DefaultPackage_1.2.0.manifest"));
    // The version file is overwritten with each build, while the manifests carry the version in
    // their names and so pile up beside each other.
    EXPECT_EQ(ReadText(fs::path(s.serverFolder) / "DefaultPackage.version"), "1.3.0\n");
}

// Two packages built into one built-in folder share a single built-in file manifest, so a build
// has to replace its own package's entries and leave the others in place.
TEST_F(BuilderTest, TheBuiltinFileManifestKeepsOtherPackages) {
    auto s = Settings();
    (void)ContentBuilder::Build(s);
    // The Extra package is built twice below. A builder that appended its entries instead of
    // replacing them would end with 16 for Extra, not 8.
    s.packageName = "Extra";
    s.scrambledBundles.clear();
    (void)ContentBuilder::Build(s);
    (void)ContentBuilder::Build(s);
    Engine::Application::SetBuiltinFolder(s.builtinFolder);
    auto shipped = Engine::BuiltinResources::Load<FileManifest>(ContentBuilder::BuiltinManifestName);
    ASSERT_TRUE(shipped);
    int defaults = 0, extras = 0;
    // Whatever is not "Extra" counts as a default, so an entry with an unexpected package name
    // would push that count past 8.
    for (const auto& e : shipped->BuildinFiles) (e.PackageName == "Extra" ? extras : defaults)++;
    EXPECT_EQ(defaults, 8);
    EXPECT_EQ(extras, 8);
}

// Walks a table of single faults. For each one the build must throw BuildError with a message that
// points at the cause, and must not even create the output folder.
TEST_F(BuilderTest, BadInputFailsClearlyAndWritesNothing) {
    const fs::path w = fs::path(content) / "Assets/BundleRes/W";
    // `change` spoils either the tree on disk or the settings it is given, and `says` is a piece
    // of text that the error must contain.
    struct Case {
        const char* what;
        std::function<void(ContentBuilder::Settings&)> change;
        const char* says;
    };
    // Each case breaks one thing, so its message can have one cause. Key 0 is refused because XOR
    // with 0 changes no byte: the bundle would be marked as scrambled yet stored plain.
    const std::vector<Case> cases = {
        {"broken scene", [&](auto&) { WriteFile(w / "Levels/Bad.scene", "{\"objects\":[{\"nam\":1}]}"); }, "Bad.scene"},
        {"broken wave", [&](auto&) { WriteFile(w / "Audio/BGM/Bad.wav", "RIFF"); }, "WAVE"},
        {"broken mixer", [&](auto&) { WriteFile(w / "Audio/Mixer/Bad.mixer", "{\"groups\":[\"A\",\"A\"]}"); }, "twice"},
        {"untyped data", [&](auto&) { WriteFile(w / "Data/Bad.asset", "{\"fields\":{}}"); }, "names its type"},
        {"file beside the worlds", [&](auto&) { WriteFile(fs::path(content) / "Assets/BundleRes/loose.txt", "x"); }, "no world folder"},
        {"extra outside the root", [&](auto& s) { s.extraFiles = {{"Codes/x.bytes", code}}; }, "does not begin with"},
        {"extra climbing up", [&](auto& s) { s.extraFiles = {{"Assets/BundleRes/W/../x.bytes", code}}; }, "'..'"},
        {"extra missing", [&](auto& s) { s.extraFiles = {{"Assets/BundleRes/W/Codes/x.bytes", code + ".missing"}}; }, "there is no file"},
        {"extra over content", [&](auto& s) { s.extraFiles = {{"Assets/BundleRes/W/MapTxt/Map1.txt", code}}; }, "has an asset at that location"},
        {"unknown scrambled bundle", [&](auto& s) { s.scrambledBundles = {"w_nothing"}; }, "does not make (it makes: w_atlas"},
        {"bad version", [&](auto& s) { s.packageVersion = "1.0/../2"; }, "not a plain name"},
        {"key 0", [&](auto& s) { s.scrambleKey = 0; }, "key 0"},
        {"own built-in manifest", [&](auto&) { WriteFile(fs::path(content) / "Builtin/Resources/BuildinFileManifest.asset", "{}"); }, "of its own"},
        {"no content", [&](auto& s) { s.contentFolder = content + "-none"; s.extraFiles.clear(); }, "does not exist"},
    };
    for (const auto& c : cases) {
        // Fresh settings for each case keep one change from reaching the next; changes to the tree
        // are undone at the end of the round.
        auto s = Settings();
        c.change(s);
        try {
            (void)ContentBuilder::Build(s);
            // Reached when the build did not throw. ADD_FAILURE records this and carries on, so
            // one run reports every case that fails.
            ADD_FAILURE() << c.what << ": built";
        } catch (const BuildError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
        }
        // Checks the common parent of both outputs, so even an empty folder left behind by a
        // failed build counts as written.
        EXPECT_FALSE(fs::exists(out)) << c.what << ": something was written";
        // Removing a path that does not exist is no error for fs::remove, so the whole list can
        // run after every case, though at most one of these files is there.
        fs::remove(w / "Levels/Bad.scene");
        fs::remove(w / "Audio/BGM/Bad.wav");
        fs::remove(w / "Audio/Mixer/Bad.mixer");
        fs::remove(w / "Data/Bad.asset");
        fs::remove(fs::path(content) / "Assets/BundleRes/loose.txt");
        fs::remove(fs::path(content) / "Builtin/Resources/BuildinFileManifest.asset");
    }
}

// Every file under a folder (hidden ones too) with the SHA-256 of its bytes; a file itself when it is one.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // Keyed by the path relative to the root, and sorted by the map, so two snapshots compare
    // equal whatever order the file system lists the entries in.
    std::map<std::string, std::string> files;
    const auto digest = [](const fs::path& path) { return Sha256Hex(Bytes(ReadText(path))); };
    // A root that is itself a file gets the empty key, and the next line then returns, because the
    // directory iterator would throw on it. A root that does not exist gives an empty map, as an
    // empty folder does.
    if (fs::is_regular_file(root)) files[""] = digest(root);
    if (!fs::is_directory(root)) return files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // Folders are recorded with a marker that cannot equal a hash, so a new empty subfolder
        // shows up as a difference too.
        files[fs::relative(e.path(), root).generic_string()] = e.is_regular_file() ? digest(e.path()) : "<folder>";
    }
    return files;
}

// One output cannot be written (its path is a file): the build fails and neither output changes,
// though the other could have been written.
TEST_F(BuilderTest, AFailedOutputLeavesBothOutputsAsTheyWere) {
    struct Case {
        const char* what;
        // Chooses which of the two outputs is pointed at the blocking file; the other stays a
        // proper folder.
        bool serverIsAFile;
    };
    // Both sides are tried because a builder that writes one output before it looks at the other
    // would pass in one order and fail in the other.
    for (const Case c : {Case{"built-in output is a file", false}, Case{"server output is a file", true}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out);
        auto first = Settings();
        (void)ContentBuilder::Build(first);
        // A new version and changed map text make the second build differ from the first, so
        // anything it wrote would show in the snapshots.
        auto second = Settings();
        second.packageVersion = "1.3.0";
        WriteFile(fs::path(content) / "Assets/BundleRes/W/MapTxt/Map1.txt", "3,4");
        const fs::path blocker = out + "/a/blocker";
        WriteFile(blocker, "a file, not a folder");
        (c.serverIsAFile ? second.serverFolder : second.builtinFolder) = blocker.string();
        // Taken after the redirection above: one snapshot is of the blocking file itself, the
        // other of the folder the first build filled.
        const auto server = Snapshot(second.serverFolder);
        const auto shipped = Snapshot(second.builtinFolder);
        try {
            (void)ContentBuilder::Build(second);
            ADD_FAILURE() << "built";
        } catch (const BuildError& e) {
            EXPECT_NE(std::string(e.what()).find(blocker.string()), std::string::npos) << e.what();
        }
        EXPECT_EQ(Snapshot(second.serverFolder), server);
        EXPECT_EQ(Snapshot(second.builtinFolder), shipped);
        // Puts the map text back, so the next round's first build starts from the same input as
        // this one did.
        WriteFile(fs::path(content) / "Assets/BundleRes/W/MapTxt/Map1.txt", "1,2");
    }
}

TEST(BuilderArgumentsTest, ArgumentsAreReadOrRefusedWithTheirFault) {
    // A repeated --scramble adds to the list in the order given. An --extra value is split at the
    // equals sign into the asset's location and the file on disk.
    const auto s = ContentBuilder::ParseArguments({"--content", "c", "--package", "P", "--version", "2", "--server-out", "s", "--builtin-out", "b",
                                                   "--scramble", "x", "--scramble", "y", "--key", "0x5a", "--extra", "Assets/BundleRes/W/a.bytes=/tmp/a"});
    EXPECT_EQ(s.contentFolder, "c");
    EXPECT_EQ(s.packageName, "P");
    EXPECT_EQ(s.scrambledBundles, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(s.scrambleKey, 0x5a);
    ASSERT_EQ(s.extraFiles.size(), 1u);
    EXPECT_EQ(s.extraFiles[0].second, "/tmp/a");
    // The output folders are left out here and parsing still succeeds, so they are not among the
    // arguments the parser insists on. Without --key the default applies.
    EXPECT_EQ(ContentBuilder::ParseArguments({"--content", "c", "--package", "P", "--version", "2"}).scrambleKey, BundleScrambling::DefaultKey);
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // 256 is one more than a byte holds. In 0x5g the part before the g is a valid number, so the
    // whole text has to be checked and not just its start.
    const Case cases[] = {
        {{"--content", "c", "--package", "P"}, "--version"},
        {{"--content", "c", "--version", "1"}, "--package"},
        {{"--package", "P", "--version", "1"}, "--content"},
        {{"--content"}, "needs a value"},
        {{"--content", "c", "--package", "P", "--version", "1", "--key", "256"}, "--key takes a byte"},
        {{"--content", "c", "--package", "P", "--version", "1", "--key", "0x5g"}, "--key takes a byte"},
        {{"--content", "c", "--package", "P", "--version", "1", "--extra", "nothing"}, "--extra takes"},
        {{"--content", "c", "--package", "P", "--version", "1", "--frobnicate"}, "unknown argument"},
    };
    for (const auto& c : cases) {
        try {
            (void)ContentBuilder::ParseArguments(c.args);
            ADD_FAILURE() << "accepted: " << c.says;
        } catch (const BuildError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(BuilderProgramTest, TheProgramReportsBadInputAndFails) {
    // The reader gets standard output alone from popen, so 2>&1 sends the error output into the
    // same pipe, where the message can be found.
    const std::string command = std::string(EK_CONTENT_BUILDER) + " --content /nonexistent --package P --version 1 --server-out /tmp/x --builtin-out /tmp/y 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // pclose waits for the program and returns a wait status, not the exit code; WEXITSTATUS takes
    // the code out of it.
    const int status = ::pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(output.find("ContentBuilder: the content folder '/nonexistent' does not exist"), std::string::npos) << output;
}

// The demo content as the build made it, read the way the layer reads it.
class DemoContentTest : public PackageWorld {};

TEST_F(DemoContentTest, TheBuildsTestContentLoadsOffline) {
    // Must come before InitOffline, which opens the package shipped in this folder.
    Engine::Application::SetBuiltinFolder(std::string(EK_TEST_CONTENT_DIR) + "/builtin");
    // The build scrambled its content with the build's key (EK_CONTENT_KEY), not necessarily the builder's default.
    auto package = InitOffline("DefaultPackage", std::make_shared<XorDecryption>(static_cast<std::uint8_t>(EK_CONTENT_KEY)));
    const std::string world = "Assets/BundleRes/MainWorld";

    auto mixer = package->LoadAssetSync<Engine::Mixer>(world + "/Audio/Mixer/AudioMix" + Engine::ContentNaming::MixerSuffix);
    ASSERT_TRUE(mixer.IsSucceeded()) << mixer.Error();
    EXPECT_EQ(mixer.GetAsset<Engine::Mixer>()->FindGroups("Master/").size(), 2u);
    // Receives the parameters' values, which are not compared; the test asks only whether the
    // mixer has both names.
    float value = 1;
    EXPECT_TRUE(mixer.GetAsset<Engine::Mixer>()->TryGetParameter("Sound", value));
    EXPECT_TRUE(mixer.GetAsset<Engine::Mixer>()->TryGetParameter("bgm", value));

    // Clips are addressed without a suffix, while the mixer, the sheet and the scene each need the
    // one from ContentNaming.
    for (const char* clip : {"/Audio/BGM/MainTheme", "/Audio/BGM/Battle", "/Audio/Sound/Click", "/Audio/Sound/Coin"}) {
        auto h = package->LoadAssetAsync<Engine::SoundClip>(world + clip);
        ASSERT_TRUE(Wait(h));
        EXPECT_TRUE(h.IsSucceeded()) << clip << ": " << h.Error();
        EXPECT_GT(h.GetAsset<Engine::SoundClip>()->Length(), 0.0f);
    }
    auto sheet = package->LoadAssetSync<Engine::SpriteSheet>(world + "/Atlas/Sprites_Common" + Engine::ContentNaming::SpriteSheetSuffix);
    ASSERT_TRUE(sheet.IsSucceeded()) << sheet.Error();
    EXPECT_TRUE(sheet.GetAsset<Engine::SpriteSheet>()->FindSprite("coin"));
    auto map = package->LoadAssetSync<Engine::RawBytesAsset>(world + "/MapTxt/Map1.txt");
    ASSERT_TRUE(map.IsSucceeded()) << map.Error();
    // Compares just the first three characters, so the rest of the map can change without touching
    // this test.
    EXPECT_EQ(map.GetAsset<Engine::RawBytesAsset>()->Text().substr(0, 3), "8,6");

    auto scene = package->LoadSceneAsync(world + "/Levels/MainScene" + Engine::ContentNaming::SceneSuffix, Engine::SceneLoadMode::Single, false, 100);
    ASSERT_TRUE(Wait(scene));
    ASSERT_TRUE(scene.IsSucceeded()) << scene.Error();
    EXPECT_TRUE(Engine::SceneObject::Find("Player"));
    EXPECT_TRUE(Engine::SceneObject::Find("Spawn2"));
}
