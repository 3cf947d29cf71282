// The services InitializeNode hands to the package manager, and the content server's address.
#include "Engine/Application.h"
#include "Engine/Content/Bundle.h"
#include "Framework/MainLogic/Patch/ContentServerSettings.h"
#include "Framework/MainLogic/Patch/InitializeNode.h"
#include "Runtime/Exceptions.h"

namespace {

// The platform folder by the platform the engine reports; the editor counts as "other".
const char* PlatformFolder(Engine::PlatformId platform) {
    switch (platform) {
        case Engine::PlatformId::Android: return "/CDN/Android/DefaultPackage/";
        case Engine::PlatformId::IPhone: return "/CDN/IPhone/DefaultPackage/";
        case Engine::PlatformId::Web: return "/CDN/WebGL/DefaultPackage/";
        case Engine::PlatformId::Other: break;
    }
    return "/CDN/PC/DefaultPackage/";
}

}  // namespace

std::string InitializeNode::GetHostServerUrl() {
    // "v1.0" is a fixed folder name, not the package version.
    return ContentServerSettings::BaseAddress() + PlatformFolder(Engine::Application::Platform()) + "v1.0";
}

// ---- RemoteServices ----

InitializeNode::RemoteServices::RemoteServices(std::string defaultHostServer, std::string fallBackHostServer)
    : defaultHostServer(std::move(defaultHostServer)), fallBackHostServer(std::move(fallBackHostServer)) {}

std::string InitializeNode::RemoteServices::GetRemoteMainURL(const std::string& fileName) { return defaultHostServer + "/" + fileName; }

std::string InitializeNode::RemoteServices::GetRemoteFallbackURL(const std::string& fileName) { return fallBackHostServer + "/" + fileName; }

// ---- FileStreamDecryption ----

std::uint32_t InitializeNode::FileStreamDecryption::GetManagedReadBufferSize() { return 1024; }

std::shared_ptr<InitializeNode::BundleStream> InitializeNode::FileStreamDecryption::OpenStream(const Packages::BundleFileRecord& fileInfo) {
    return std::make_shared<BundleStream>(fileInfo.filePath, Runtime::FileMode::Open, Runtime::FileAccess::Read, Runtime::FileShare::Read);
}

Engine::Handle<Engine::Bundle> InitializeNode::FileStreamDecryption::LoadAssetBundle(const Packages::BundleFileRecord& fileInfo,
                                                                                    std::shared_ptr<Runtime::Stream>& managedStream) {
    auto stream = OpenStream(fileInfo);
    // The package manager owns the stream from here on, whatever the load does.
    managedStream = stream;
    return Engine::Bundle::OpenStream(stream, fileInfo.expectedCrc, GetManagedReadBufferSize());
}

Engine::BundleLoadRequest InitializeNode::FileStreamDecryption::LoadAssetBundleAsync(const Packages::BundleFileRecord& fileInfo,
                                                                                    std::shared_ptr<Runtime::Stream>& managedStream) {
    auto stream = OpenStream(fileInfo);
    managedStream = stream;
    return Engine::Bundle::OpenStreamAsync(stream, fileInfo.expectedCrc, GetManagedReadBufferSize());
}

// ---- GameDecryptionServices ----

Engine::Handle<Engine::Bundle> InitializeNode::GameDecryptionServices::LoadAssetBundle(const Packages::BundleFileRecord&,
                                                                                      std::shared_ptr<Runtime::Stream>&) {
    throw Runtime::NotImplementedException();
}

Engine::BundleLoadRequest InitializeNode::GameDecryptionServices::LoadAssetBundleAsync(const Packages::BundleFileRecord&,
                                                                                      std::shared_ptr<Runtime::Stream>&) {
    throw Runtime::NotImplementedException();
}

std::uint32_t InitializeNode::GameDecryptionServices::GetManagedReadBufferSize() { return 1024; }

std::uint64_t InitializeNode::GameDecryptionServices::LoadFromFileOffset(const Packages::BundleFileRecord&) { return 32; }

std::vector<std::uint8_t> InitializeNode::GameDecryptionServices::LoadFromMemory(const Packages::BundleFileRecord&) {
    throw Runtime::NotImplementedException();
}

std::shared_ptr<Runtime::Stream> InitializeNode::GameDecryptionServices::LoadFromStream(const Packages::BundleFileRecord& fileInfo) {
    {
        BundleStream opened(fileInfo.filePath, Runtime::FileMode::Open, Runtime::FileAccess::Read, Runtime::FileShare::Read);
    }  // released unread
    return std::make_shared<Runtime::MemoryStream>();
}

// ---- FileOffsetDecryption ----

std::uint64_t InitializeNode::FileOffsetDecryption::GetFileOffset() { return 32; }

Engine::Handle<Engine::Bundle> InitializeNode::FileOffsetDecryption::LoadAssetBundle(const Packages::BundleFileRecord& fileInfo,
                                                                                    std::shared_ptr<Runtime::Stream>& managedStream) {
    managedStream.reset();
    return Engine::Bundle::OpenFile(fileInfo.filePath, fileInfo.expectedCrc, GetFileOffset());
}

Engine::BundleLoadRequest InitializeNode::FileOffsetDecryption::LoadAssetBundleAsync(const Packages::BundleFileRecord& fileInfo,
                                                                                    std::shared_ptr<Runtime::Stream>& managedStream) {
    managedStream.reset();
    return Engine::Bundle::OpenFileAsync(fileInfo.filePath, fileInfo.expectedCrc, GetFileOffset());
}
