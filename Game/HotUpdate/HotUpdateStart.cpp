#include "Game/HotUpdate/HotUpdateStart.h"

#include <sstream>
#include <string>

#include "Engine/Application.h"
#include "Engine/Audio/SoundSource.h"
#include "Engine/Content/RawBytesAsset.h"
#include "Engine/Content/SpriteAssets.h"
#include "Engine/SceneObject.h"
#include "Framework/Log/EkLog.h"
#include "Framework/MainLogic/Manager/AudioManager.h"
#include "Framework/MainLogic/Manager/ResManager.h"
#include "Framework/Singleton/EkSingleton.h"
#include "Runtime/Exceptions.h"
#include "Runtime/ModuleExport.h"
#include "Tasks/Task.h"
#include "Tasks/Wait.h"

namespace {

using EkFrameWork::Log::EkLog;
using EkFrameWork::Singleton::EkSingleton;

// How long the demo plays before it asks the app to quit.
constexpr double kPlaySeconds = 3.0;

// "<width>x<height>, <n> coins" of a map text: a "width,height" line, then the rows.
std::string DescribeMap(const std::string& text) {
    std::istringstream in(text);
    std::string size, row;
    std::getline(in, size);
    int coins = 0;
    while (std::getline(in, row)) {
        for (char c : row) coins += c == 'c';
    }
    const auto comma = size.find(',');
    if (comma == std::string::npos) return "unreadable size line '" + size + "'";
    return size.substr(0, comma) + "x" + size.substr(comma + 1) + ", " + std::to_string(coins) + " coins";
}

// The game's first seconds: the map, the music, a sprite, then quit. A step that fails is logged
// and the demo goes on, so it always ends by asking the app to quit.
Tasks::Task<> Play() {
    auto* res = EkSingleton::GetInstance<ResManager>();
    if (!res) co_return;
    const std::string mapLocation = res->GetMapDataPath(1);
    try {
        auto map = co_await res->LoadAssetAsync<Engine::RawBytesAsset>(mapLocation, false);
        if (map.assetObj()) {
            EkLog::Log("HotUpdateStart: map 1 is " + DescribeMap(map.assetObj()->Text()));
        } else {
            EkLog::Error("HotUpdateStart: no map data at " + mapLocation);
        }
    } catch (const std::exception& e) {
        EkLog::Error(std::string("HotUpdateStart: the map did not load: ") + e.what());
    }

    try {
        auto* audio = EkSingleton::CreateSingleton<AudioManager>(0);
        co_await audio->InitAudoMixer();
        audio->PlayMusic("MainTheme", true);
    } catch (const std::exception& e) {
        EkLog::Error(std::string("HotUpdateStart: no music: ") + e.what());
    }

    try {
        auto sprite = co_await res->LoadSpriteAsync("Common", "coin");
        if (sprite) {
            const auto& r = sprite->Rect();
            EkLog::Log("HotUpdateStart: sprite coin " + std::to_string(r.width) + "x" + std::to_string(r.height));
        } else {
            EkLog::Error("HotUpdateStart: no sprite coin in the atlas Common");
        }
    } catch (const std::exception& e) {
        EkLog::Error(std::string("HotUpdateStart: the sprite did not load: ") + e.what());
    }

    co_await Tasks::Delay(kPlaySeconds);
    auto music = Engine::SceneObject::Find("MusicSource");
    auto source = music ? music->GetBehaviour<Engine::SoundSource>() : Engine::Handle<Engine::SoundSource>();
    EkLog::Log(std::string("HotUpdateStart: the main theme ") + (source && source->IsPlaying() ? "played" : "did not play") +
               "; the demo is over, quitting");
    Engine::Application::Quit();
}

}  // namespace

void HotUpdateStart::Start() {
    EkLog::Log("HotUpdateStart.Start: the game's code is in control");
    // The game's root object in the main scene; the game builds under it.
    (void)Engine::SceneObject::Create("GameRoot");
    if (!EkSingleton::Contains<ResManager>()) {
        EkLog::Log("HotUpdateStart: the framework's managers are not there; nothing to play");
        return;
    }
    Play().Forget();
}

EK_MODULE_EXPORTS(EK_MODULE_METHOD(HotUpdateStart, Start));
