#pragma once
// The name of the package manager's root folder of the shipped package files in the app's
// built-in folder.
#include <string>

class StreamingAssetDefine {
public:
    StreamingAssetDefine() = default;
    // Packages::PackageFiles::BuiltinRootFolder.
    static std::string RootFoldName;
};
