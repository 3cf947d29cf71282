#pragma once
// The pool for assets that are not scene objects.
#include "Framework/Pool/PoolBase.h"

namespace EkFrameWork::Pool {

// Plain Get and Set; its release pass forgets due entries without destroying or unloading them.
class AssetPool : public PoolBase {
public:
    void Release() override;
};

}  // namespace EkFrameWork::Pool
