#pragma once
// Turning an asset file's bytes into its engine object.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "Engine/Content/Asset.h"

namespace Engine {

// Builds the asset of `kind` named `name` from its file bytes. Raises Runtime::FormatException
// (naming the asset and the fault) for bytes that are not such a file.
std::shared_ptr<Asset> DecodeAsset(AssetKind kind, const std::string& name, std::span<const std::uint8_t> bytes);

// The asset name of a path or location: the file name without its last suffix
// ("Assets/BundleRes/MainWorld/Levels/MainScene.scene" -> "MainScene").
std::string AssetNameOfPath(std::string_view path);

}  // namespace Engine
