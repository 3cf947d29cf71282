#pragma once
// The start-up behaviour: it sits on an object of the app's first scene, carries the play mode and
// brings the whole system up. On creation it logs the play mode and sets the frame rate and
// background running; before its first frame it starts the event and singleton systems under
// "GameManager", initialises the package manager, creates the framework's managers, adds the
// update flow's machine and starts the flow. Registered for scene files as "GameStart", with the
// field "PlayMode" (0 editor simulation, 1 offline, 2 host server, 3 web).
#include <optional>

#include "Engine/SceneObject.h"
#include "Packages/PlayMode.h"

class GameStart : public Engine::Behaviour {
public:
    GameStart() = default;

    // Set in the first scene; read, never written, by the start-up.
    Packages::PlayMode PlayMode = Packages::PlayMode::EditorSimulate;

    // Scene-file field "PlayMode": 0 to 3. Another value or kind raises Runtime::FormatException.
    void ReadFields(const Engine::Fields& fields) override;

    // A play mode that replaces the scene's for this run (the player's --play-mode); applied when a
    // GameStart reads its fields. nullopt (the default) keeps the scene's.
    static void SetPlayModeOverride(std::optional<Packages::PlayMode> mode);
    static std::optional<Packages::PlayMode> PlayModeOverride();

protected:
    void OnCreated() override;
    void OnFirstFrame() override;

private:
    Engine::Handle<Engine::SceneObject> gameManager;
};
