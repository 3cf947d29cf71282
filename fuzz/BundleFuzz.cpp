// Opens arbitrary bytes as a bundle (with their own CRC, so the archive reader itself is reached)
// and reads every asset it lists: each must open or fail with an error text, never crash.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Engine/Content/Bundle.h"
#include "Engine/Content/Crc32.h"
#include "Engine/Content/DataAsset.h"
#include "Runtime/Stream.h"

namespace {
class AnyData final : public Engine::DataAsset {
public:
    void ReadFields(const Engine::Fields& fields) override { (void)fields.GetList("BuildinFiles"); }
};
const Engine::DataAssetRegistration<AnyData> anyData("BuildinFileManifest");
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the read-buffer size, so short and uneven reads are covered too.
    const std::uint32_t bufferSize = 1u + data[0] * 7u;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    auto stream = std::make_shared<Runtime::MemoryStream>(bytes, false);
    auto bundle = Engine::Bundle::OpenStream(stream, Engine::Crc32(bytes), bufferSize);
    if (!bundle) {
        if (Engine::Bundle::LastOpenError().empty()) std::abort();
        return 0;
    }
    for (const auto& entry : bundle->Entries()) {
        auto read = bundle->ReadAsset(entry.name);
        if (!read.IsDone() || (!read.IsSucceeded() && read.Error().empty())) std::abort();
    }
    bundle->Close(true);
    return 0;
}
