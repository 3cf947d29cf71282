#pragma once
// The update flow's second node: initialises the package "DefaultPackage" in the play mode that
// PatchManager holds, with the services of the mode (remote addresses, bundle descrambling, the
// built-in file query), and on success hands the flow over to the version step.
//
// Nested here are the services handed to the package manager. The package manager calls them on
// the main thread from its frame step and its loads; they hold no state that changes, log
// nothing and catch nothing: errors and empty results go to the package manager.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Framework/MainLogic/Patch/BundleStream.h"
#include "Framework/StateMachine/IStateNode.h"
#include "Packages/Operation.h"
#include "Packages/Package.h"
#include "Packages/PlayMode.h"
#include "Packages/Services.h"
#include "Runtime/Stream.h"
#include "Tasks/Task.h"

namespace EkFrameWork::StateMachine {
class EkStateMachine;
}

// Shared-owned by its machine (AddNode makes it with make_shared), so its task can hold it weakly.
class InitializeNode : public EkFrameWork::StateMachine::IStateNode, public std::enable_shared_from_this<InitializeNode> {
public:
    // The bundle read stream (BundleStream.h): the same class under the node's name.
    using BundleStream = ::BundleStream;

    InitializeNode() = default;

    void OnCreate(EkFrameWork::StateMachine::EkStateMachine& machine) override;
    void OnEnter() override;
    void OnUpdate() override;
    void OnExit() override;

    // The initialisation task: once per run it initialises the package and moves the flow on.
    Tasks::Task<> InitPackage();

private:
    friend struct InitializeNodeTestAccess;

    // The remote-address service: a file's address is a server address + "/" + the file name.
    class RemoteServices : public Packages::RemoteAddressService {
    public:
        RemoteServices(std::string defaultHostServer, std::string fallBackHostServer);
        std::string GetRemoteMainURL(const std::string& fileName) override;
        std::string GetRemoteFallbackURL(const std::string& fileName) override;

    private:
        const std::string defaultHostServer;
        const std::string fallBackHostServer;
    };

    // The decryption service of the host-server and web modes: opens the record's file through a
    // bundle read stream, hands the stream to the package manager, and has the engine load the
    // bundle from it with the record's CRC and a read buffer of GetManagedReadBufferSize() bytes.
    class FileStreamDecryption : public Packages::DecryptionService {
    public:
        FileStreamDecryption() = default;

    private:
        Engine::Handle<Engine::Bundle> LoadAssetBundle(const Packages::BundleFileRecord& fileInfo,
                                                       std::shared_ptr<Runtime::Stream>& managedStream) override;
        Engine::BundleLoadRequest LoadAssetBundleAsync(const Packages::BundleFileRecord& fileInfo,
                                                       std::shared_ptr<Runtime::Stream>& managedStream) override;
        // The read buffer the engine reads the stream through: 1024 bytes.
        static std::uint32_t GetManagedReadBufferSize();
        // The bundle read stream over the record's file: open existing, read access, others may read.
        static std::shared_ptr<BundleStream> OpenStream(const Packages::BundleFileRecord& fileInfo);
    };

    // The decryption service of the offline mode: it refuses every bundle (the not-implemented error).
    class GameDecryptionServices : public Packages::DecryptionService {
    public:
        GameDecryptionServices() = default;

        // Always 1024 bytes.
        std::uint32_t GetManagedReadBufferSize();
        // Always 32 bytes.
        std::uint64_t LoadFromFileOffset(const Packages::BundleFileRecord& fileInfo);
        // Raises the not-implemented error.
        std::vector<std::uint8_t> LoadFromMemory(const Packages::BundleFileRecord& fileInfo);
        // Opens the record's file as a bundle read stream, releases it unread and returns a new,
        // empty memory stream. A missing file raises the file stream's open error.
        std::shared_ptr<Runtime::Stream> LoadFromStream(const Packages::BundleFileRecord& fileInfo);

    private:
        // Both raise the not-implemented error at once; nothing is opened, managedStream is untouched.
        Engine::Handle<Engine::Bundle> LoadAssetBundle(const Packages::BundleFileRecord& fileInfo,
                                                       std::shared_ptr<Runtime::Stream>& managedStream) override;
        Engine::BundleLoadRequest LoadAssetBundleAsync(const Packages::BundleFileRecord& fileInfo,
                                                       std::shared_ptr<Runtime::Stream>& managedStream) override;
    };

    // A decryption service for bundles stored behind a prefix of GetFileOffset() bytes: the engine
    // loads them from the file at that offset, with no stream handed back.
    class FileOffsetDecryption : public Packages::DecryptionService {
    public:
        FileOffsetDecryption() = default;

    private:
        Engine::Handle<Engine::Bundle> LoadAssetBundle(const Packages::BundleFileRecord& fileInfo,
                                                       std::shared_ptr<Runtime::Stream>& managedStream) override;
        Engine::BundleLoadRequest LoadAssetBundleAsync(const Packages::BundleFileRecord& fileInfo,
                                                       std::shared_ptr<Runtime::Stream>& managedStream) override;
        // The length of the prefix before the bundle: 32 bytes.
        static std::uint64_t GetFileOffset();
    };

    // The body of InitPackage(). It may outlive the node and its machine: it holds the node weakly,
    // never across a wait, and ends quietly when the node is gone.
    static Tasks::Task<> InitPackageTask(std::weak_ptr<InitializeNode> self);

    // Builds the initialise parameters of `playMode`, starts the initialisation and awaits it.
    Tasks::Task<Packages::InitializationOperation> InitPackage(Packages::PlayMode playMode, std::shared_ptr<Packages::Package> package,
                                                               std::string packageName);

    // The content server's address for the platform the engine reports now:
    // the base address + the platform folder + "v1.0", built anew at every call.
    static std::string GetHostServerUrl();

    EkFrameWork::StateMachine::EkStateMachine* machine = nullptr;  // the machine that added the node; it owns the node
    bool isInit = false;
    std::shared_ptr<Packages::Package> package;
};
