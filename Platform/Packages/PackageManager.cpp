/*
 * Keeps the process-wide registry of packages and ties the operation system to the engine's frame.
 * Initialize adds the frame step that advances operations, CreatePackage fills the registry, and
 * Destroy undoes both. The state sits in one ManagerState reached through M(), without a lock, so
 * calls must not overlap on several threads. Methods that look up, add or remove packages need
 * Initialize first, while settings such as the cache root and the time budget can be set before
 * it.
 */
#include "Packages/PackageManager.h"

#include <map>

#include "Engine/Application.h"
#include "Engine/Log.h"
#include "Engine/World.h"
#include "Packages/Internal/OperationState.h"
#include "Packages/Internal/PackageState.h"
#include "Packages/Net/TransferEngine.h"
#include "Packages/PackageFiles.h"

namespace Packages {

namespace {

// The fallback that Logger() hands out when no logger was given.
class EngineLogger final : public PackageLogger {
public:
    void Info(const std::string& text) override { Engine::Log::Info(text); }
    void Warning(const std::string& text) override { Engine::Log::Warning(text); }
    void Error(const std::string& text) override { Engine::Log::Error(text); }
};

struct ManagerState {
    bool initialized = false;
    std::shared_ptr<PackageLogger> logger;
    std::map<std::string, std::shared_ptr<Package>> packages;
    // A reference of its own beside the one in the map, so removing a package must reset this as
    // well or the package stays alive.
    std::shared_ptr<Package> defaultPackage;
    int stepId = 0;
    bool webCacheDisabled = false;
    std::string cacheRoot;
};

// Built on the first call, so it is usable even from the initialisers of other static objects.
ManagerState& M() {
    static ManagerState state;
    return state;
}

void RequireInitialized() {
    if (!M().initialized) throw PackageException("The package manager is not initialised: call PackageManager::Initialize first.");
}

}  // namespace

void PackageManager::Initialize(std::shared_ptr<PackageLogger> logger) {
    auto& m = M();
    if (m.initialized) throw PackageException("The package manager is initialised already.");
    m.initialized = true;
    m.logger = std::move(logger);
    // The id is kept because Destroy needs it to take the step out again.
    m.stepId = Engine::World::AddStep(Engine::FrameStage::Packages, detail::OperationSystem::FrameStep);
}

bool PackageManager::IsInitialized() { return M().initialized; }

// Does nothing when not initialised, so it can be called twice. The web-cache switch and the cache
// root are not reset and carry over to the next Initialize.
void PackageManager::Destroy() {
    auto& m = M();
    if (!m.initialized) return;
    // The registry is emptied before the unloading starts, so a lookup made meanwhile finds no
    // package, while the local map keeps the packages alive until the end.
    auto packages = std::move(m.packages);
    m.packages.clear();
    m.defaultPackage.reset();
    for (auto& [name, package] : packages) package->State(detail::InternalKey()).UnloadAll();
    // Operations are cleared only after the packages have unloaded, and the logger goes last, so
    // lines logged during the shutdown still reach it.
    detail::OperationSystem::Clear();
    Engine::World::RemoveStep(m.stepId);
    m.stepId = 0;
    m.initialized = false;
    m.logger.reset();
}

void PackageManager::SetOperationTimeBudget(std::int64_t milliseconds) { detail::OperationSystem::SetBudgetMilliseconds(milliseconds); }
std::int64_t PackageManager::OperationTimeBudget() { return detail::OperationSystem::BudgetMilliseconds(); }

std::shared_ptr<Package> PackageManager::CreatePackage(const std::string& packageName) {
    RequireInitialized();
    // The name becomes a folder under the cache root and a part of file names, so it is checked
    // before anything is registered.
    if (!IsSafeName(packageName)) {
        throw Runtime::ArgumentException("The package name '" + packageName + "' is not a plain name of letters, digits, '.', '_' and '-'.");
    }
    auto& packages = M().packages;
    if (packages.contains(packageName)) throw PackageException("Package '" + packageName + "' is registered already.");
    // The package is entered in the registry only once it is fully built and its state knows it,
    // so a constructor that throws leaves the registry unchanged.
    auto package = std::make_shared<Package>(Package::Key(), packageName);
    package->State(detail::InternalKey()).self = package;
    packages.emplace(packageName, package);
    return package;
}

std::shared_ptr<Package> PackageManager::GetPackage(const std::string& packageName) {
    auto package = TryGetPackage(packageName);
    if (!package) throw PackageException("Package '" + packageName + "' is not registered.");
    return package;
}

std::shared_ptr<Package> PackageManager::TryGetPackage(const std::string& packageName) {
    RequireInitialized();
    auto& packages = M().packages;
    auto it = packages.find(packageName);
    return it == packages.end() ? nullptr : it->second;
}

// Raises before Initialize, like the lookup it uses, rather than answering false.
bool PackageManager::ContainsPackage(const std::string& packageName) { return TryGetPackage(packageName) != nullptr; }

// An unknown name is ignored. Callers that still hold the package keep a live object, but what it
// loaded is unloaded.
void PackageManager::DestroyPackage(const std::string& packageName) {
    RequireInitialized();
    auto& m = M();
    auto it = m.packages.find(packageName);
    if (it == m.packages.end()) return;
    // This copy keeps the package alive past the erase, which destroys the map's own pointer and
    // makes the iterator invalid.
    auto package = it->second;
    m.packages.erase(it);
    if (m.defaultPackage == package) m.defaultPackage.reset();
    package->State(detail::InternalKey()).UnloadAll();
}

std::vector<std::string> PackageManager::PackageNames() {
    std::vector<std::string> out;
    // The names come out sorted, as the map keeps them; before Initialize the list is empty and
    // nothing is raised.
    for (const auto& [name, package] : M().packages) out.push_back(name);
    return out;
}

void PackageManager::SetDefaultPackage(const std::shared_ptr<Package>& package) {
    RequireInitialized();
    // Null is accepted and unsets the default, after which RequireDefault raises.
    M().defaultPackage = package;
}

std::shared_ptr<Package> PackageManager::DefaultPackage() { return M().defaultPackage; }

std::shared_ptr<Package> PackageManager::RequireDefault() {
    RequireInitialized();
    auto package = M().defaultPackage;
    if (!package) throw PackageException("No default package is set.");
    return package;
}

PackageDownloader PackageManager::CreateDownloader(int maxConcurrent, int retries, double timeoutSeconds) {
    return RequireDefault()->CreateDownloader(maxConcurrent, retries, timeoutSeconds);
}

// Works one way: nothing here sets the switch back, not even Destroy.
void PackageManager::DisableWebCache() { M().webCacheDisabled = true; }
bool PackageManager::IsWebCacheDisabled() { return M().webCacheDisabled; }

void PackageManager::SetCacheRoot(std::string folder) { M().cacheRoot = std::move(folder); }
std::string PackageManager::CacheRoot() {
    // Resolved on each call, so an empty root follows the engine's persistent folder as it is at
    // that moment.
    const auto& root = M().cacheRoot;
    return root.empty() ? Engine::Application::PersistentFolder() : root;
}

// The path is held by the transfer engine and not in ManagerState, so this works before
// Initialize.
void PackageManager::SetCaFile(std::string path) { Net::TransferEngine::Instance().SetCaFile(std::move(path)); }
std::string PackageManager::CaFile() { return Net::TransferEngine::Instance().CaFile(); }

std::string PackageManager::EditorSimulateBuild(const std::string& buildPipelineName, const std::string& packageName) {
    throw PackageException("The editor-simulation build of package '" + packageName + "' with pipeline '" + buildPipelineName +
                           "' needs the engine's editor, which this engine does not have.");
}

// Usable at any time: before Initialize and after Destroy the lines go to the engine's log. Do not
// keep the reference, since Destroy lets go of the logger behind it.
PackageLogger& PackageManager::Logger() {
    static EngineLogger engineLogger;
    auto& logger = M().logger;
    return logger ? *logger : engineLogger;
}

}  // namespace Packages
