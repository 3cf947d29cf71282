// The resource manager's loads, against packages that the content builder made.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PackageContent.h"
#include "Engine/Content/RawBytesAsset.h"
#include "Engine/Content/SpriteAssets.h"
#include "Engine/Log.h"
#include "Framework/MainLogic/Manager/ResManager.h"
#include "Framework/Singleton/EkSingleton.h"
#include "Packages/PackageException.h"
#include "Tasks/Task.h"

using EkFrameWork::Singleton::EkSingleton;
using Engine::LogLevel;
using Engine::RawBytesAsset;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace PackageContent;

namespace {

// The error text a finished task ended with; empty when it succeeded.
template <class T>
std::string ErrorOf(const Tasks::Task<T>& task) {
    // An unfinished task is recorded as a failure of its own, apart from the text that is
    // returned.
    EXPECT_TRUE(task.IsDone());
    try {
        // The value is dropped: Result() is called only because it rethrows the task's error.
        static_cast<void>(task.Result());
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

std::string TextOf(const Engine::Handle<Engine::Object>& object) {
    auto raw = object.As<RawBytesAsset>();
    return raw ? raw->Text() : "<none>";
}

// Adds ways to fill the pools and to record callbacks to a world that has both AssetManager and
// ResManager.
class ResManagerLoadTest : public ContentWorld {
protected:
    // An engine object parked in a pool under `location` (pool and entry name alike).
    template <class T>
    Engine::Handle<T> Park(const std::string& location, std::shared_ptr<T> object, bool isGameObject = false) {
        // The test gets a handle to the parked object itself, so it can check by identity that a
        // load handed out this object and not an equal one.
        Engine::Handle<T> handle(std::move(object));
        assets->Set(location, location, handle, isGameObject);
        return handle;
    }
    // The text "p" occurs in none of the built assets, so pooled bytes cannot be mistaken for
    // packaged ones such as "default seven".
    Engine::Handle<RawBytesAsset> ParkBytes(const std::string& location) {
        return Park(location, std::make_shared<RawBytesAsset>("pooled", std::vector<std::uint8_t>{'p'}));
    }
    // Callback that records the text of what it got.
    ResManager::AssetCallback Record() {
        return [this](const Engine::Handle<Engine::Object>& object) { got.push_back(TextOf(object)); };
    }
    // One entry for each callback call, in the order of the calls.
    std::vector<std::string> got;
};

// Each load takes its object out of the pool, so every section parks a new one under the same
// location.
TEST_F(ResManagerLoadTest, PooledObjectsAreHandedOutWithoutALoad) {
    // Callback load, asynchronous by default: the pooled object goes to the callback inside the start.
    const auto first = ParkBytes(kMap7);
    res->LoadAsset(kMap7, [&](const Engine::Handle<Engine::Object>& object) { got.push_back(object == first ? "pooled" : "other"); });
    EXPECT_THAT(got, ElementsAre("pooled"));

    // Typed loads: from the pool, with the caller's flag handed back.
    const auto second = ParkBytes(kMap7);
    // The object was parked with isGameObject false, so the `true` found in the result below can
    // only come from this argument.
    auto task = res->LoadAssetAsync<RawBytesAsset>(kMap7, true);
    ASSERT_TRUE(task.IsDone()) << "ends inside the call";
    EXPECT_TRUE(task.Result().isFromPoolManager());
    EXPECT_TRUE(task.Result().isGameObject());
    EXPECT_TRUE(task.Result().assetObj() == second);

    const auto third = ParkBytes(kMap7);
    EXPECT_TRUE(res->LoadAssetSync<RawBytesAsset>(kMap7, false) == third);

    // Gives a second, late callback the chance to show up; the count has to stay at one.
    Frames(3);
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(defaultPackage->LoadedBundleCount(), 0) << "the package was never asked";
    EXPECT_TRUE(assets->Get(kMap7, kMap7) == nullptr) << "each load took its object out of the pool";
}

// Pool and package both hold something at this location, but only the package's asset has the type
// asked for.
TEST_F(ResManagerLoadTest, AnObjectOfAnotherTypeInThePoolLeavesTheTypedLoadToThePackage) {
    // The sheet needs no sprites, since only its type matters here.
    const auto sheet = Park(kMap7, Engine::SpriteSheet::Create("sheet", 8, 8, {}));

    auto task = res->LoadAssetAsync<RawBytesAsset>(kMap7, true);
    ASSERT_TRUE(FramesUntil([&] { return task.IsDone(); }, 50));
    ASSERT_EQ(ErrorOf(task), "");
    EXPECT_FALSE(task.Result().isFromPoolManager());
    EXPECT_TRUE(task.Result().isGameObject()) << "handed back from the package too";
    EXPECT_EQ(TextOf(task.Result().assetObj()), "default seven");

    // The synchronous load passes over the unfitting object in the same way.
    EXPECT_EQ(res->LoadAssetSync<RawBytesAsset>(kMap7, false)->Text(), "default seven");
    // The object that did not fit was not lost: it is still pooled.
    EXPECT_TRUE(assets->Get(kMap7, kMap7) == sheet);
}

// Covers the untyped callback load in both modes, then what it does without a callback and without
// an asset.
TEST_F(ResManagerLoadTest, CallbackLoadsRunOverFramesAndCallOnlyOnSuccess) {
    res->LoadAsset(kMap7, Record());
    EXPECT_THAT(got, IsEmpty()) << "the asynchronous routine waits for its handle";
    ASSERT_TRUE(FramesUntil([&] { return !got.empty(); }, 50));
    EXPECT_THAT(got, ElementsAre("default seven"));

    // Synchronous routine: loaded within the start, handed over in the routine's next step.
    res->LoadAsset(kMap8, Record(), false);
    // One frame is enough here, while the asynchronous load above may take up to 50.
    Frame();
    EXPECT_THAT(got, ElementsAre("default seven", "default eight"));

    // Without a callback it still loads; a missing location calls nothing and logs nothing.
    defaultPackage->UnloadUnusedAssets();
    // Starting from zero makes sure that the count of 1 below comes from the load without a
    // callback.
    ASSERT_EQ(defaultPackage->LoadedBundleCount(), 0);
    res->LoadAsset(kMap8, nullptr, false);
    // No frame has run since the call, so the synchronous mode loads the bundle inside LoadAsset.
    EXPECT_EQ(defaultPackage->LoadedBundleCount(), 1);
    res->LoadAsset(kMissing, Record());
    res->LoadAsset(kMissing, Record(), false);
    // Lets both missing loads come to their end. `got` keeps its two earlier entries; a callback
    // with an empty handle would have added a third.
    Frames(5);
    EXPECT_EQ(got.size(), 2u);
    EXPECT_THAT(log->AllTexts(), IsEmpty());
}

TEST_F(ResManagerLoadTest, AMissingLocationFailsTheAsyncLoadWithThePackageManagersTextAndGivesNoneSync) {
    // The expected text is taken from the package itself, so the test checks that it is passed on
    // unchanged without fixing its wording.
    const std::string packageText = defaultPackage->LoadAssetSync<RawBytesAsset>(kMissing).Error();
    // Guards the comparison below: were this text empty, a load that wrongly succeeded would match
    // it.
    ASSERT_THAT(packageText, ::testing::HasSubstr(kMissing));

    auto task = res->LoadAssetAsync<RawBytesAsset>(kMissing, false);
    ASSERT_TRUE(FramesUntil([&] { return task.IsDone(); }, 50));
    EXPECT_EQ(ErrorOf(task), packageText);

    // The synchronous load reports a missing asset only through an empty handle.
    EXPECT_FALSE(res->LoadAssetSync<RawBytesAsset>(kMissing, false));
    // An asset that is there but of another type: none, without an error.
    EXPECT_FALSE(res->LoadAssetSync<Engine::SpriteSheet>(kMap7, false));
    EXPECT_THAT(log->AllTexts(), IsEmpty()) << "the manager logs nothing of its own";
}

// A location that holds an asset of another type than the load asks for gives none, without a
// type error: from the package, after a pool that holds another type too, and for an atlas.
TEST_F(ResManagerLoadTest, AnAssetOfAnotherTypeCountsAsNoneWithoutAnError) {
    // Map7 is plain bytes, so the location is found but holds no sprite sheet. The flag still
    // comes back as it was given.
    auto fromPackage = res->LoadAssetAsync<Engine::SpriteSheet>(kMap7, true);
    ASSERT_TRUE(FramesUntil([&] { return fromPackage.IsDone(); }, 50));
    ASSERT_EQ(ErrorOf(fromPackage), "");
    EXPECT_FALSE(fromPackage.Result().assetObj());
    EXPECT_FALSE(fromPackage.Result().isFromPoolManager());
    EXPECT_TRUE(fromPackage.Result().isGameObject());

    // Here neither the pool nor the package has a sheet: both hold bytes for Map8.
    const auto pooled = ParkBytes(kMap8);
    auto afterPool = res->LoadAssetAsync<Engine::SpriteSheet>(kMap8, false);
    ASSERT_TRUE(FramesUntil([&] { return afterPool.IsDone(); }, 50));
    ASSERT_EQ(ErrorOf(afterPool), "");
    EXPECT_FALSE(afterPool.Result().assetObj());
    EXPECT_TRUE(assets->Get(kMap8, kMap8) == pooled) << "the pooled object stays pooled";

    // An atlas location that holds plain bytes.
    res->package = InitHandMade("Odd", {{"Assets/BundleRes/MainWorld/Atlas/Sprites_UI.sheet", {'x'}, Engine::AssetKind::RawBytes}});
    // LoadSpriteAsync reads from the current package, which is why `res->package` was replaced
    // first. The atlas location exists there, so the result is an empty sprite; an atlas that is
    // missing altogether ends in an error, as SpritesComeOutOfAtlases shows.
    auto sprite = res->LoadSpriteAsync("UI", "default-icon");
    ASSERT_TRUE(FramesUntil([&] { return sprite.IsDone(); }, 50));
    ASSERT_EQ(ErrorOf(sprite), "");
    EXPECT_FALSE(sprite.Result());
    EXPECT_THAT(log->AllTexts(), IsEmpty());
}

// Unlike LoadAssetAsync, which fails its task for a missing location, LoadAllAssets finishes
// normally and leaves the caller to read the handle's status.
TEST_F(ResManagerLoadTest, AllAssetsLoadsHandBackTheirHandleFailedOrNot) {
    auto failed = res->LoadAllAssets<RawBytesAsset>(kMissing);
    ASSERT_TRUE(FramesUntil([&] { return failed.IsDone(); }, 50));
    ASSERT_EQ(ErrorOf(failed), "") << "a failed handle is a result, not an error";
    EXPECT_EQ(failed.Result().Status(), Packages::OperationStatus::Failed);

    // Only Map7 is named, yet the texts of Map7 and Map8 both come back. Their order is not part
    // of the check.
    auto loaded = res->LoadAllAssets<RawBytesAsset>(kMap7);
    ASSERT_TRUE(FramesUntil([&] { return loaded.IsDone(); }, 50));
    ASSERT_TRUE(loaded.Result().IsSucceeded()) << loaded.Result().Error();
    std::vector<std::string> texts;
    for (const auto& raw : loaded.Result().GetAll<RawBytesAsset>()) texts.push_back(raw->Text());
    EXPECT_THAT(texts, ::testing::UnorderedElementsAre("default seven", "default eight"));
}

// Sprite names carry the package's tag: the content tagged "default" holds "default-icon", the one
// tagged "other" holds "other-icon".
TEST_F(ResManagerLoadTest, SpritesComeOutOfAtlases) {
    auto icon = res->LoadSpriteAsync("UI", "default-icon");
    auto absent = res->LoadSpriteAsync("UI", "no-such-sprite");
    auto noAtlas = res->LoadSpriteAsync("Nope", "default-icon");
    // Braces stay in the atlas location as they are: no format pass over it.
    auto braces = res->LoadSpriteAsync("{x}", "brace");
    // All four loads are under way together and share one limit of 50 frames.
    ASSERT_TRUE(FramesUntil([&] { return icon.IsDone() && absent.IsDone() && noAtlas.IsDone() && braces.IsDone(); }, 50));

    ASSERT_EQ(ErrorOf(icon), "");
    ASSERT_TRUE(icon.Result());
    EXPECT_EQ(icon.Result()->Name(), "default-icon");
    ASSERT_EQ(ErrorOf(absent), "");
    // A sprite that is not in an existing atlas is an empty result without an error.
    EXPECT_FALSE(absent.Result());
    // The atlas name is put into the location: "Nope" becomes "Sprites_Nope.sheet" in the
    // MainWorld atlas folder. Its absence is an error in the asynchronous load.
    EXPECT_THAT(ErrorOf(noAtlas), ::testing::HasSubstr("Assets/BundleRes/MainWorld/Atlas/Sprites_Nope.sheet"));
    ASSERT_EQ(ErrorOf(braces), "");
    EXPECT_TRUE(braces.Result());

    EXPECT_EQ(res->LoadSpriteSync("UI", "default-icon")->Name(), "default-icon");
    EXPECT_TRUE(res->LoadSpriteSync("{x}", "brace"));
    EXPECT_FALSE(res->LoadSpriteSync("UI", "no-such-sprite"));
    // The synchronous load makes no such difference: missing sprite and missing atlas both give an
    // empty handle.
    EXPECT_FALSE(res->LoadSpriteSync("Nope", "default-icon"));
    // The third argument selects the world folder. The content has a scene under Forest but no
    // atlas.
    EXPECT_FALSE(res->LoadSpriteSync("UI", "default-icon", "Forest")) << "another world has no such atlas";
}

TEST_F(ResManagerLoadTest, WithoutACurrentPackageTheCurrentPackageLoadsRaiseTheirTexts) {
    // Clears only ResManager's current package; the package manager keeps its default, which the
    // synchronous typed loads use.
    res->InitPackage(nullptr);

    res->LoadAsset(kMap7, Record());
    res->LoadAsset(kMap7, Record(), false);
    // The callback loads have no task to carry an error, so each of the two calls logs one line
    // instead of raising.
    EXPECT_EQ(log->Lines(LogLevel::Error), (std::vector<std::string>{"默认资源包不存在", "默认资源包不存在"}));

    auto typed = res->LoadAssetAsync<RawBytesAsset>(kMap7, false);
    auto all = res->LoadAllAssets<RawBytesAsset>(kMap7);
    auto sprite = res->LoadSpriteAsync("UI", "default-icon");
    // No frame has run since the three calls, and ErrorOf expects finished tasks, so they must
    // fail inside the call.
    EXPECT_EQ(ErrorOf(typed), "资源包为空");
    EXPECT_EQ(ErrorOf(all), "资源包为空");
    EXPECT_EQ(ErrorOf(sprite), "资源包为空");
    // Written out instead of EXPECT_THROW because the text is checked as well as the type.
    try {
        res->UnLoadAsset();
        ADD_FAILURE() << "UnLoadAsset without a package raised nothing";
    } catch (const Runtime::Exception& e) {
        EXPECT_STREQ(e.what(), "资源包为空");
    }

    // The default package's loads go on working.
    EXPECT_EQ(res->LoadAssetSync<RawBytesAsset>(kMap7, false)->Text(), "default seven");
    EXPECT_TRUE(res->LoadSpriteSync("UI", "default-icon"));
    // Shows that the two refused callback loads were not merely delayed.
    Frames(3);
    EXPECT_THAT(got, IsEmpty());
}

TEST_F(ResManagerLoadTest, WithoutADefaultPackageTheDefaultPackageLoadsRaise) {
    // The reverse of the test before: the default is gone, while `res->package` still holds the
    // package.
    Packages::PackageManager::SetDefaultPackage(nullptr);
    // Having no default package raises, whereas a missing location would only give an empty
    // handle.
    EXPECT_THROW(static_cast<void>(res->LoadAssetSync<RawBytesAsset>(kMap7, false)), Packages::PackageException);
    EXPECT_THROW(static_cast<void>(res->LoadSpriteSync("UI", "default-icon")), Packages::PackageException);
    // The pools are asked first, so a pooled object is still handed out.
    const auto pooled = ParkBytes(kMap7);
    EXPECT_TRUE(res->LoadAssetSync<RawBytesAsset>(kMap7, false) == pooled);
    // The current package's loads are not concerned.
    auto typed = res->LoadAssetAsync<RawBytesAsset>(kMap8, false);
    ASSERT_TRUE(FramesUntil([&] { return typed.IsDone(); }, 50));
    EXPECT_EQ(TextOf(typed.Result().assetObj()), "default eight");
}

// The texts tell which package answered: "other seven" comes from the current package, "default
// seven" from the default one.
TEST_F(ResManagerLoadTest, SwitchingThePackageLeavesTheDefaultPackageLoadsAlone) {
    int calls = 0;
    res->SwitchPackage("Other", [&] { ++calls; });
    EXPECT_EQ(calls, 1) << "an initialised package calls back at once";
    EXPECT_EQ(res->package, otherPackage);
    // Switching to the package that is already current still calls back, so the count reaches 2;
    // the switch without a callback leaves it there.
    res->SwitchPackage("Other", [&] { ++calls; });
    res->SwitchPackage("Other");
    EXPECT_EQ(calls, 2);
    EXPECT_THAT(log->AllTexts(), IsEmpty());

    auto typed = res->LoadAssetAsync<RawBytesAsset>(kMap7, false);
    auto sprite = res->LoadSpriteAsync("UI", "other-icon");
    res->LoadAsset(kMap8, Record());
    ASSERT_TRUE(FramesUntil([&] { return typed.IsDone() && sprite.IsDone() && !got.empty(); }, 50));
    EXPECT_EQ(TextOf(typed.Result().assetObj()), "other seven");
    EXPECT_TRUE(sprite.Result());
    EXPECT_THAT(got, ElementsAre("other eight"));

    EXPECT_EQ(res->LoadAssetSync<RawBytesAsset>(kMap7, false)->Text(), "default seven");
    EXPECT_TRUE(res->LoadSpriteSync("UI", "default-icon"));
    // "other-icon" exists only in the package "Other", so finding it here would mean that the
    // synchronous load had followed the switch.
    EXPECT_FALSE(res->LoadSpriteSync("UI", "other-icon"));
}

TEST_F(ResManagerLoadTest, SwitchingToAPackageThatIsNotInitialisedRaisesWithThePackageCurrent) {
    int calls = 0;
    // The fixture creates no package "Fresh". The exception comes after the switch has registered
    // it and made it current, so a caller that catches it is left on a package that cannot load
    // yet.
    EXPECT_THROW(res->SwitchPackage("Fresh", [&] { ++calls; }), Packages::PackageException);
    ASSERT_TRUE(res->package);
    EXPECT_EQ(res->package->PackageName(), "Fresh");
    EXPECT_EQ(res->package, Packages::PackageManager::TryGetPackage("Fresh"));
    // Neither the callback nor the log line of a switch is reached.
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(log->Contains("切换资源包"));

    // Loads from it fail inside the package manager, with its text.
    auto typed = res->LoadAssetAsync<RawBytesAsset>(kMap7, false);
    // The task has already failed when LoadAssetAsync returns, as no frame runs in between.
    EXPECT_THAT(ErrorOf(typed), ::testing::HasSubstr("not initialised"));
    EXPECT_EQ(res->LoadAssetSync<RawBytesAsset>(kMap7, false)->Text(), "default seven");

    // A name the package manager cannot take changes nothing.
    EXPECT_THROW(res->SwitchPackage("../x"), Runtime::ArgumentException);
    // The bad name is refused before the current package is touched, so "Fresh" from the step
    // above stays.
    EXPECT_EQ(res->package->PackageName(), "Fresh");
}

// The asset is loaded from the default package and UnLoadAsset works on the current one; the
// fixture makes them the same package, so the bundle count shows the effect.
TEST_F(ResManagerLoadTest, UnLoadAssetUnloadsWhatNoLongerIsInUse) {
    auto held = res->LoadAssetSync<RawBytesAsset>(kMap7, false);
    ASSERT_TRUE(held);
    res->UnLoadAsset();
    EXPECT_EQ(defaultPackage->LoadedBundleCount(), 1) << "the caller still holds the asset";
    // Releasing the last handle lets the next UnLoadAsset drop the bundle: the count goes from 1
    // to 0.
    held.Reset();
    res->UnLoadAsset();
    EXPECT_EQ(defaultPackage->LoadedBundleCount(), 0);
}

TEST_F(ResManagerLoadTest, StoppingTheHostsRoutinesDropsAWaitingCallbackLoad) {
    res->LoadAsset(kMap7, Record());
    // No frame has run since the start, so the routine is still waiting for its handle and is
    // stopped before it can reach the callback.
    EkSingleton::StopAllCoroutine();
    Frames(10);
    EXPECT_THAT(got, IsEmpty());
}

// Without AssetManager: its instance lookup logs its error, and the loads go on to the package.
class ResManagerWithoutPoolsTest : public ContentWorld {
protected:
    // `false` leaves out AssetManager, so `assets` stays null and nothing can be parked in these
    // tests.
    ResManagerWithoutPoolsTest() : ContentWorld(false) {}
};

TEST_F(ResManagerWithoutPoolsTest, LoadsGoOnToThePackage) {
    const std::string missingPools = "AssetManager was not create,please use EkSingleton.Create() to create";
    EXPECT_EQ(res->LoadAssetSync<RawBytesAsset>(kMap7, false)->Text(), "default seven");
    auto typed = res->LoadAssetAsync<RawBytesAsset>(kMap8, true);
    std::string handed;
    res->LoadAsset(kMap7, [&](const Engine::Handle<Engine::Object>& object) { handed = TextOf(object); });
    ASSERT_TRUE(FramesUntil([&] { return typed.IsDone() && !handed.empty(); }, 50));
    EXPECT_EQ(TextOf(typed.Result().assetObj()), "default eight");
    EXPECT_FALSE(typed.Result().isFromPoolManager());
    EXPECT_EQ(handed, "default seven");
    // Three loads of three kinds ran, synchronous, asynchronous and with a callback; each looks
    // for the pools once, which makes three equal lines.
    EXPECT_EQ(log->Lines(LogLevel::Error), (std::vector<std::string>(3, missingPools)));
}

}  // namespace
