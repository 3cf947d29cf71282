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

// Host server: the built-in folder, the cache, and the content server for the rest. The active
// manifest starts as the one the cache saved last, else the built-in one (else none until the
// manifest update). Bundles load from the cache, else from the built-in folder when
// `builtinQuery` says the file ships inside the app; encrypted ones through `decryption`.
// `remoteAddresses` is required; without `builtinQuery` nothing counts as built in.
struct HostServerParameters {
    std::shared_ptr<RemoteAddressService> remoteAddresses;
    std::shared_ptr<DecryptionService> decryption;
    std::shared_ptr<BuiltinQueryService> builtinQuery;
};

// Web: the content server, with no persistent cache: the manifest starts as the built-in one (or
// none), and asynchronous loads fetch the bundle files they need, unless `builtinQuery` says the
// file ships inside the app. The services as in the host-server mode.
struct WebParameters {
    std::shared_ptr<RemoteAddressService> remoteAddresses;
    std::shared_ptr<DecryptionService> decryption;
    std::shared_ptr<BuiltinQueryService> builtinQuery;
};

using InitParameters = std::variant<EditorSimulationParameters, OfflineParameters, HostServerParameters, WebParameters>;

// The play mode that a set of parameters is for.
inline PlayMode ModeOf(const InitParameters& parameters) { return static_cast<PlayMode>(parameters.index()); }

}  // namespace Packages
