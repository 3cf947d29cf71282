#pragma once
// The services that the layer above hands to the package manager when it initialises a package.
// The package manager calls them on the main thread from its own frame step and its loads.
#include <cstdint>
#include <memory>
#include <string>

#include "Engine/Content/Bundle.h"
#include "Runtime/Stream.h"

namespace Packages {

// One bundle file that the package manager wants loaded.
struct BundleFileRecord {
    std::string bundleName;    // the bundle's name in the manifest
    std::string filePath;      // the local file: in the app's built-in folder or in the cache
    std::uint32_t expectedCrc = 0;  // the CRC of the bundle itself (unscrambled), for the engine's check
};

// Where the content server keeps a file: a main and a fallback address by file name.
class RemoteAddressService {
public:
    virtual ~RemoteAddressService() = default;
    virtual std::string GetRemoteMainURL(const std::string& fileName) = 0;
    virtual std::string GetRemoteFallbackURL(const std::string& fileName) = 0;
};

// Loads the bundle files that the manifest marks as encrypted. The service owns nothing: a stream
// it hands back in `managedStream` belongs to the package manager from then on, which keeps it
// open while the bundle is loaded and closes it when it unloads the bundle (or when the load
// failed). An error the service raises ends the load that asked, with the error's text.
class DecryptionService {
public:
    virtual ~DecryptionService() = default;
    // Loads the bundle now; an empty handle when it cannot.
    virtual Engine::Handle<Engine::Bundle> LoadAssetBundle(const BundleFileRecord& fileInfo,
                                                           std::shared_ptr<Runtime::Stream>& managedStream) = 0;
    // Starts loading the bundle and returns the engine's request without waiting for it.
    virtual Engine::BundleLoadRequest LoadAssetBundleAsync(const BundleFileRecord& fileInfo,
                                                           std::shared_ptr<Runtime::Stream>& managedStream) = 0;
};

// Tells whether a file of a package ships inside the app (host-server and web modes).
class BuiltinQueryService {
public:
    virtual ~BuiltinQueryService() = default;
    virtual bool Query(const std::string& packageName, const std::string& fileName, const std::string& fileCRC) = 0;
};

// The package manager's own log lines, when the caller wants them somewhere else than the engine's log.
class PackageLogger {
public:
    virtual ~PackageLogger() = default;
    virtual void Info(const std::string& text) = 0;
    virtual void Warning(const std::string& text) = 0;
    virtual void Error(const std::string& text) = 0;
};

}  // namespace Packages
