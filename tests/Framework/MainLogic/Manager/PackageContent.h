#pragma once
// A started framework over packages that the content builder made: the package manager running,
// "DefaultPackage" initialised offline as its default package and as ResManager's current
// package, and a second package "Other" initialised beside it. The singleton host lives under
// the kept "GameManager", with AssetManager's "PoolManager" under the host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/EngineTest.h"
#include "support/PackageTestUtil.h"
#include "Engine/Application.h"
#include "Engine/SceneObject.h"
#include "Engine/World.h"
#include "Framework/MainLogic/Manager/AssetManager.h"
#include "Framework/MainLogic/Manager/ResManager.h"
#include "Framework/Singleton/EkSingleton.h"
#include "Packages/PackageManager.h"
#include "Tools/ContentBuilder/ContentBuild.h"

namespace PackageContent {

namespace fs = std::filesystem;

// Locations of the built content.
inline const std::string kMap7 = "Assets/BundleRes/MainWorld/MapTxt/Map7.txt";
inline const std::string kMap8 = "Assets/BundleRes/MainWorld/MapTxt/Map8.txt";
inline const std::string kMissing = "Assets/BundleRes/MainWorld/MapTxt/Map404.txt";
inline const std::string kLevel = "Assets/BundleRes/MainWorld/Levels/Level1.scene";

// Assets by location; the same locations in both packages, with different contents.
inline std::map<std::string, std::string> Assets(const std::string& tag) {
    return {
        {kMap7, tag + " seven"},
        {kMap8, tag + " eight"},
        {"Assets/BundleRes/MainWorld/Atlas/Sprites_UI.sheet",
         R"({"width":64,"height":64,"sprites":[{"name":")" + tag + R"(-icon","x":0,"y":0,"width":8,"height":8}]})"},
        {"Assets/BundleRes/MainWorld/Atlas/Sprites_{x}.sheet",
         R"({"width":8,"height":8,"sprites":[{"name":"brace","x":0,"y":0,"width":8,"height":8}]})"},
        {kLevel, R"({"objects":[{"name":")" + tag + R"(Level1"}]})"},
        {"Assets/BundleRes/Forest/Levels/Camp.scene", R"({"objects":[{"name":")" + tag + R"(Camp"}]})"},
    };
}

class ContentWorld : public EkTest::EngineTest {
protected:
    // Without pools AssetManager is not created, without resources ResManager is not.
    explicit ContentWorld(bool withPools = true, bool withResources = true) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() /
               ("ek-services-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        fs::remove_all(root);
        Build("DefaultPackage", "default");
        Build("Other", "other");
        Engine::Application::SetBuiltinFolder((root / "builtin").string());

        Packages::PackageManager::Initialize();
        defaultPackage = InitOffline("DefaultPackage");
        Packages::PackageManager::SetDefaultPackage(defaultPackage);
        otherPackage = InitOffline("Other");

        auto gameManager = Engine::SceneObject::Create("GameManager");
        Engine::World::KeepAcrossLoads(gameManager);
        EkFrameWork::Singleton::EkSingleton::Init(gameManager);
        if (withPools) {
            assets = EkFrameWork::Singleton::EkSingleton::CreateSingleton<AssetManager>(
                EkFrameWork::Singleton::EkSingleton::driver->GetTransform(), 0);
        }
        if (withResources) {
            res = EkFrameWork::Singleton::EkSingleton::CreateSingleton<ResManager>(0);
            res->package = defaultPackage;
        }
        log->Clear();
    }
    ~ContentWorld() override {
        Packages::PackageManager::Destroy();
        fs::remove_all(root);
    }

    // Packs a content folder of Assets(tag) as `packageName` into the built-in folder.
    void Build(const std::string& packageName, const std::string& tag) const {
        const fs::path content = root / ("content-" + packageName);
        for (const auto& [location, text] : Assets(tag)) {
            const fs::path file = content / location;
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << text;
        }
        ContentBuilder::Settings settings;
        settings.contentFolder = content.string();
        settings.packageName = packageName;
        settings.packageVersion = "1.0.0";
        settings.serverFolder = (root / ("server-" + packageName)).string();
        settings.builtinFolder = (root / "builtin").string();
        static_cast<void>(ContentBuilder::Build(settings));
    }

    std::shared_ptr<Packages::Package> InitOffline(const std::string& name) {
        auto package = Packages::PackageManager::CreatePackage(name);
        const auto init = package->InitializeAsync(Packages::OfflineParameters{});
        EXPECT_TRUE(FramesUntil([&] { return init.IsDone(); }, 50));
        EXPECT_TRUE(init.IsSucceeded()) << init.Error();
        return package;
    }

    // Writes a package by hand into the built-in folder (so that an asset's kind can differ
    // from its location's) and initialises it offline.
    std::shared_ptr<Packages::Package> InitHandMade(const std::string& name, std::vector<PackageTest::TestAsset> content) {
        PackageTest::WritePackage(root / "builtin", name, "1.0.0", {PackageTest::TestBundle{"handmade", std::move(content)}});
        return InitOffline(name);
    }

    fs::path root;
    std::shared_ptr<Packages::Package> defaultPackage;
    std::shared_ptr<Packages::Package> otherPackage;
    AssetManager* assets = nullptr;
    ResManager* res = nullptr;
};

}  // namespace PackageContent
