#pragma once
// The initialise parameters of a package, one kind per play mode.
#include <memory>
#include <string>
#include <variant>

#include "Packages/PlayMode.h"
#include "Packages/Services.h"

namespace Packages {

// Editor simulation: a manifest that an editor's build step simulated (PackageManager::EditorSimulateBuild).
struct EditorSimulationParameters {
    std::string simulatedManifestPath;
};

// Offline: everything from the app's built-in folder. Bundles marked as encrypted are loaded
// through `decryption`; without one, loading such a bundle fails.
struct OfflineParameters {
    std::shared_ptr<DecryptionService> decryption;
};

// Host server: the built-in folder, the cache, and the content server for the rest.
struct HostServerParameters {
    std::shared_ptr<RemoteAddressService> remoteAddresses;
    std::shared_ptr<DecryptionService> decryption;
    std::shared_ptr<BuiltinQueryService> builtinQuery;
};

// Web: the content server only.
struct WebParameters {
    std::shared_ptr<RemoteAddressService> remoteAddresses;
    std::shared_ptr<DecryptionService> decryption;
    std::shared_ptr<BuiltinQueryService> builtinQuery;
};

using InitParameters = std::variant<EditorSimulationParameters, OfflineParameters, HostServerParameters, WebParameters>;

// The play mode that a set of parameters is for.
inline PlayMode ModeOf(const InitParameters& parameters) { return static_cast<PlayMode>(parameters.index()); }

}  // namespace Packages
