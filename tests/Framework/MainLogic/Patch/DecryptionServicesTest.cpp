// The decryption services on their own: what each hands back, opens and raises.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Engine/Content/BundleFormat.h"
#include "Engine/Content/Crc32.h"
#include "Engine/Content/RawBytesAsset.h"
#include "Packages/BundleScrambling.h"
#include "PatchTestAccess.h"
#include "Runtime/Exceptions.h"
#include "support/EngineTest.h"

namespace {

namespace fs = std::filesystem;
const std::string kAsset = "Assets/BundleRes/W/MapTxt/Map1.txt";

class DecryptionServicesTest : public EkTest::EngineTest {
protected:
    DecryptionServicesTest() {
        dir = fs::temp_directory_path() /
              ("ek-decryption-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier run that had the same process id is emptied first, so a
        // file such as missing.bundle can't exist by accident.
        fs::remove_all(dir);
        fs::create_directories(dir);
        Engine::BundleWriter w;
        // The length of 3000 is the mark the load tests look for: AssetSize returns it only after
        // the asset was really read from the bundle.
        w.Add(kAsset, Engine::AssetKind::RawBytes, std::vector<std::uint8_t>(3000, 'm'));
        bundle = w.Build();
        // The checksum covers the clear bundle, not the file on disk. It therefore matches a
        // scrambled file only after descrambling, and a prefixed file only from the bundle's first
        // byte.
        crc = Engine::Crc32(bundle);
    }
    ~DecryptionServicesTest() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto path = (dir / name).string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed to a service.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string Scrambled() {
        // The scrambling works in place, so it is done on a copy; the tests still need the clear
        // `bundle` for their other files.
        auto bytes = bundle;
        Packages::XorBytes(bytes, BundleStream::KEY);
        return Write("scrambled.bundle", bytes);
    }
    // Loads the test asset from an open bundle and returns its byte count, or 0 when it doesn't
    // come back as raw bytes. The handle is dereferenced unchecked, so callers assert first that
    // the load succeeded.
    static std::size_t AssetSize(const Engine::Handle<Engine::Bundle>& b) {
        auto read = b->ReadAsset(kAsset);
        auto asset = read.GetAsset().As<Engine::RawBytesAsset>();
        return asset ? asset->Bytes().size() : 0;
    }

    fs::path dir;
    std::vector<std::uint8_t> bundle;
    std::uint32_t crc = 0;
};

TEST_F(DecryptionServicesTest, FileStreamDecryptionHandsTheStreamBackAndLoadsFromItSyncAndAsync) {
    auto service = InitializeNodeTestAccess::FileStreamDecryption();
    const Packages::BundleFileRecord record{"w_maptxt", Scrambled(), crc};

    std::shared_ptr<Runtime::Stream> managed;
    auto now = service->LoadAssetBundle(record, managed);
    ASSERT_TRUE(now) << Engine::Bundle::LastOpenError();
    // The cast proves that the caller received the descrambling stream itself, not just some
    // stream over the file.
    ASSERT_TRUE(std::dynamic_pointer_cast<BundleStream>(managed));
    EXPECT_FALSE(managed->IsClosed());
    EXPECT_EQ(AssetSize(now), 3000u);
    // The first bundle is closed before the same file is loaded again below, so the two loads
    // don't overlap.
    now->Close(true);
    EXPECT_FALSE(managed->IsClosed());  // the bundle never closes the stream: its owner does
    managed->Close();

    std::shared_ptr<Runtime::Stream> managedAsync;
    auto request = service->LoadAssetBundleAsync(record, managedAsync);
    ASSERT_TRUE(request.IsValid());
    // The stream is already handed back at this point, while the bundle becomes available only as
    // frames run.
    EXPECT_FALSE(request.IsDone());  // returned at once
    ASSERT_TRUE(managedAsync);
    ASSERT_TRUE(FramesUntil([&] { return request.IsDone(); }, 100));
    ASSERT_TRUE(request.IsSucceeded()) << request.Error();
    EXPECT_EQ(AssetSize(request.GetBundle()), 3000u);
    EXPECT_FALSE(managedAsync->IsClosed());
    request.GetBundle()->Close(true);
}

TEST_F(DecryptionServicesTest, FileStreamDecryptionFailsForAnUnscrambledOrWrongCrcFileAndRaisesForAMissingOne) {
    auto service = InitializeNodeTestAccess::FileStreamDecryption();
    std::shared_ptr<Runtime::Stream> managed;
    // The stream applies the key to a file that was never scrambled, so the loader receives
    // garbled bytes. The failure is reported as an empty handle, not as an exception.
    EXPECT_FALSE(service->LoadAssetBundle({"w", Write("plain.bundle", bundle), crc}, managed));
    EXPECT_TRUE(managed);  // handed back before the load, so its owner closes it
    // Clearing the pointer lets go of the stream from the failed load before the next call.
    managed.reset();
    // The content is right here, and flipping the lowest bit of the expected checksum is enough to
    // make the load fail.
    EXPECT_FALSE(service->LoadAssetBundle({"w", Scrambled(), crc ^ 1u}, managed));

    std::shared_ptr<Runtime::Stream> untouched;
    const std::string missing = (dir / "missing.bundle").string();
    // Opening the file raises before the output pointer is assigned, so it stays null for both the
    // direct and the asynchronous call.
    EXPECT_THROW((void)service->LoadAssetBundle({"w", missing, crc}, untouched), Runtime::FileNotFoundException);
    EXPECT_THROW((void)service->LoadAssetBundleAsync({"w", missing, crc}, untouched), Runtime::FileNotFoundException);
    EXPECT_FALSE(untouched);
}

TEST_F(DecryptionServicesTest, GameDecryptionServicesRefusesAndOpensNothing) {
    auto game = InitializeNodeTestAccess::GameDecryption();
    Packages::DecryptionService& service = *game;
    const Packages::BundleFileRecord record{"w", Scrambled(), crc};
    // Starting from a real stream shows whether the refusing service clears or replaces the output
    // pointer; with a null one, clearing it would go unnoticed.
    auto before = std::make_shared<Runtime::MemoryStream>();
    std::shared_ptr<Runtime::Stream> managed = before;
    // The try block is used because the text of the exception is checked as well; EXPECT_THROW
    // looks at the type alone.
    try {
        (void)service.LoadAssetBundle(record, managed);
        FAIL() << "no error";
    } catch (const Runtime::NotImplementedException& e) {
        EXPECT_STREQ(e.what(), "");  // raised without a message
    }
    EXPECT_THROW((void)service.LoadAssetBundleAsync(record, managed), Runtime::NotImplementedException);
    EXPECT_EQ(managed, before);

    EXPECT_EQ(game->GetManagedReadBufferSize(), 1024u);
    EXPECT_EQ(game->LoadFromFileOffset(record), 32u);
    EXPECT_THROW((void)game->LoadFromMemory(record), Runtime::NotImplementedException);
    // The result is an empty memory stream, not the file's content. The file is still opened on
    // the way, which is why a missing one raises an error at the end of this test.
    auto stream = game->LoadFromStream(record);
    ASSERT_TRUE(std::dynamic_pointer_cast<Runtime::MemoryStream>(stream));
    EXPECT_EQ(stream->Length(), 0);
    // The file it opened is released: a writer that shares nothing can open it now.
    EXPECT_NO_THROW(Runtime::FileStream(record.filePath, Runtime::FileMode::Open, Runtime::FileAccess::ReadWrite, Runtime::FileShare::None));
    EXPECT_THROW((void)game->LoadFromStream({"w", (dir / "missing").string(), 0}), Runtime::FileNotFoundException);
}

TEST_F(DecryptionServicesTest, FileOffsetDecryptionLoadsFromByte32WithoutAStream) {
    auto service = InitializeNodeTestAccess::FileOffsetDecryption();
    std::vector<std::uint8_t> prefixed(32 + bundle.size(), 0xee);
    // Byte 0 of the bundle lands at file offset 32, behind 32 filler bytes that the recorded
    // checksum doesn't include.
    for (std::size_t i = 0; i < bundle.size(); ++i) prefixed[32 + i] = bundle[i];
    const Packages::BundleFileRecord record{"w", Write("prefixed.bundle", prefixed), crc};

    // A non-null pointer goes in, so finding it null afterwards proves that the service clears it.
    std::shared_ptr<Runtime::Stream> managed = std::make_shared<Runtime::MemoryStream>();
    auto now = service->LoadAssetBundle(record, managed);
    EXPECT_FALSE(managed);
    ASSERT_TRUE(now) << Engine::Bundle::LastOpenError();
    EXPECT_EQ(AssetSize(now), 3000u);
    now->Close(true);

    managed = std::make_shared<Runtime::MemoryStream>();
    auto request = service->LoadAssetBundleAsync(record, managed);
    // The pointer must be cleared when the call returns, before the request has finished.
    EXPECT_FALSE(managed);
    ASSERT_TRUE(FramesUntil([&] { return request.IsDone(); }, 100));
    ASSERT_TRUE(request.IsSucceeded()) << request.Error();
    request.GetBundle()->Close(true);

    // Without the prefix the bundle is not where the service looks.
    EXPECT_FALSE(service->LoadAssetBundle({"w", Write("bare.bundle", bundle), crc}, managed));
}

}  // namespace
