/*
 * Passes each query to StreamingAssetsHelper with its arguments unchanged; CompareFileCRC is not
 * read here.
 */
#include "Framework/MainLogic/Patch/GameQueryServices.h"

#include "Framework/MainLogic/Patch/StreamingAssetsHelper.h"

bool GameQueryServices::Query(const std::string& packageName, const std::string& fileName, const std::string& fileCRC) {
    return StreamingAssetsHelper::FileExists(packageName, fileName, fileCRC);
}
