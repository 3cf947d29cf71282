#pragma once
// Private to the package manager: what differs between play modes. A mode makes the package's
// initialisation and tells where a bundle file is on the device. The host-server and web modes
// plug in here, adding the version request, the manifest update and the downloader to it.
#include <memory>
#include <string>

#include "Packages/InitParameters.h"
#include "Packages/Internal/OperationState.h"
#include "Packages/Manifest.h"
#include "Packages/Package.h"

namespace Packages::detail {

struct PackageState;

class PlayModeImpl {
public:
    virtual ~PlayModeImpl() = default;
    virtual PlayMode Mode() const = 0;
    // The initialisation's work: ends with the package's first manifest activated, or failed.
    virtual std::shared_ptr<OperationState> CreateInitialization(const std::shared_ptr<Package>& package) = 0;
    // The path of the bundle's file on this device; empty, with `error` set, when it is not here.
    virtual std::string LocalBundlePath(const ManifestBundle& bundle, std::string& error) const = 0;
};

// The mode for `parameters`.
std::unique_ptr<PlayModeImpl> MakePlayMode(const InitParameters& parameters, const std::string& packageName);

// Reads a whole file of at most `limit` bytes; none, with `error` set, when it cannot.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::size_t limit, std::string& error);

}  // namespace Packages::detail
