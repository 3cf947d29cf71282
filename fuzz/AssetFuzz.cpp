// Decodes arbitrary bytes as each kind of asset file (the first byte picks the kind): a file
// either decodes or raises a format error, never anything else.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Engine/Content/AssetDecoding.h"
#include "Engine/Content/DataAsset.h"
#include "Runtime/Exceptions.h"

namespace {
class AnyData final : public Engine::DataAsset {
public:
    void ReadFields(const Engine::Fields& fields) override {
        for (const auto& e : fields.GetList("BuildinFiles")) (void)e.GetString("FileName");
    }
};
const Engine::DataAssetRegistration<AnyData> anyData("BuildinFileManifest");
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto kind = Engine::AssetKindFromNumber(static_cast<std::uint8_t>(1 + data[0] % 8));
    if (!kind) std::abort();
    try {
        (void)Engine::DecodeAsset(*kind, "Fuzzed", std::span(data + 1, size - 1));
    } catch (const Runtime::FormatException&) {
    }
    return 0;
}
