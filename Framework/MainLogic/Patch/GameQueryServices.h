#pragma once
// The built-in file query that the update flow hands to the package manager (host-server and web
// modes): whether a package's file ships inside the app (StreamingAssetsHelper).
#include <string>

#include "Packages/Services.h"

class GameQueryServices : public Packages::BuiltinQueryService {
public:
    GameQueryServices() = default;

    // Off when the system starts and never set by it; the game's code may. While on, a built-in
    // file counts only when its CRC text equals the one asked for (read at every query).
    static inline bool CompareFileCRC = false;

    // StreamingAssetsHelper::FileExists(packageName, fileName, fileCRC).
    bool Query(const std::string& packageName, const std::string& fileName, const std::string& fileCRC) override;
};
