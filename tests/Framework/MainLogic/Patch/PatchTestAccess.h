/*
 * Hands tests ready-made package services through shared pointers, so a test can place one
 * straight into its initialisation parameters without running the update flow.
 */
#pragma once
// The test-only friend of InitializeNode: reaches its private nested services and its address.
#include <memory>
#include <string>

#include "Framework/MainLogic/Patch/InitializeNode.h"

struct InitializeNodeTestAccess {
    static std::string GetHostServerUrl() { return InitializeNode::GetHostServerUrl(); }
    static std::shared_ptr<Packages::RemoteAddressService> Remote(std::string main, std::string fallback) {
        return std::make_shared<InitializeNode::RemoteServices>(std::move(main), std::move(fallback));
    }
    static std::shared_ptr<Packages::DecryptionService> FileStreamDecryption() {
        return std::make_shared<InitializeNode::FileStreamDecryption>();
    }
    static std::shared_ptr<Packages::DecryptionService> FileOffsetDecryption() {
        return std::make_shared<InitializeNode::FileOffsetDecryption>();
    }
    using GameDecryptionServices = InitializeNode::GameDecryptionServices;
    // Typed as the concrete service, unlike the factories above, so a caller can also reach
    // members that the base interface lacks.
    static std::shared_ptr<GameDecryptionServices> GameDecryption() { return std::make_shared<GameDecryptionServices>(); }
};
