/*
 * Drops overdue entries with an empty callback, leaving their objects untouched.
 */
#include "Framework/Pool/AssetPool.h"

namespace EkFrameWork::Pool {

void AssetPool::Release() {
    ReleaseDueEntries([](PoolObject&) {});
}

}  // namespace EkFrameWork::Pool
