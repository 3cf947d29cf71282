#pragma once
// The index of the package files that ship inside the app: package name -> file name -> the
// entry of the built-in file manifest (BuildinFileManifest.h). Built once, by the first query of
// the run, and never rebuilt; names compare exactly (case-sensitive).
#include <string>
#include <unordered_map>

#include "Framework/MainLogic/Patch/BuildinFileManifest.h"

class StreamingAssetsHelper final {
public:
    StreamingAssetsHelper() = default;

    // Builds the index from the built-in resource "BuildinFileManifest", once per run: a later
    // call does nothing, even when this one ended in an error. No such asset leaves the index
    // empty. A file name listed twice for one package raises Runtime::DuplicateKeyException and
    // leaves the entries before it indexed, the duplicate and those after it not.
    static void Init();
    // Whether the package's file ships inside the app: listed in the index and, while
    // GameQueryServices::CompareFileCRC is on, listed with exactly this CRC text.
    static bool FileExists(const std::string& packageName, const std::string& fileName, const std::string& fileCRC32);

private:
    class PackageQuery {
    public:
        PackageQuery();
        std::unordered_map<std::string, BuildinFileManifest::Element> Elements;
    };

    static bool _isInit;
    static std::unordered_map<std::string, PackageQuery> _packages;
};
