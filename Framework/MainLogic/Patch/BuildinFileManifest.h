#pragma once
// The manifest of the package files that ship inside the app: a data asset among the app's
// built-in resources under the name "BuildinFileManifest", registered as a data-asset type of
// that name. The content builder writes it (ToJson) and the built-in file query reads it. Its file:
//   {"type": "BuildinFileManifest",
//    "fields": {"BuildinFiles": [{"PackageName": "...", "FileName": "...", "FileCRC32": "..."}, ...]}}
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Content/DataAsset.h"

class BuildinFileManifest : public Engine::DataAsset {
public:
    // The asset's name among the built-in resources and its registered type name.
    static constexpr char AssetName[] = "BuildinFileManifest";

    // One shipped file.
    class Element {
    public:
        Element() = default;
        std::string PackageName;  // the package the file belongs to
        std::string FileName;     // the file's name, as the package's manifest names it
        std::string FileCRC32;    // its CRC-32 text, in the package manifest's form
    };

    BuildinFileManifest() = default;

    // The entries, in the order stored.
    std::vector<Element> BuildinFiles;

    // Fills BuildinFiles from the stored fields; an entry field that is not text raises
    // Runtime::FormatException, a missing one reads as empty text.
    void ReadFields(const Engine::Fields& fields) override;

    // The asset's file text, which ReadFields reads back.
    std::string ToJson() const;
    // Reads a file of this format; raises Runtime::FormatException for any other text.
    static std::shared_ptr<BuildinFileManifest> FromJson(std::string_view text);
};
