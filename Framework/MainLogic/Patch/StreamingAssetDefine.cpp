/*
 * Copies the package manager's built-in root folder name into a static string.
 */
#include "Framework/MainLogic/Patch/StreamingAssetDefine.h"

#include "Packages/PackageFiles.h"

std::string StreamingAssetDefine::RootFoldName = Packages::PackageFiles::BuiltinRootFolder;
