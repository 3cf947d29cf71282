/*
 * Joins a network downloader to the operation system, so that a download can be waited on like
 * other operations and can report to handlers. MakeDownloaderState builds the shared state and
 * attaches the reports; the public methods find that state again through the operation they derive
 * from. The network side drives the work: its reports pass through the state to the handlers, and
 * its end report settles the operation. Each report looks its handler up when it runs, so a
 * handler set after the start hears the later reports.
 */
#include "Packages/PackageDownloader.h"

#include <optional>

#include "Packages/Internal/OperationState.h"
#include "Packages/Internal/PlayModes.h"
#include "Packages/PackageException.h"

namespace Packages {

namespace detail {

namespace {

constexpr std::string_view kEndHandler = "A package downloader's end handler";

class DownloaderState final : public OperationState {
public:
    // Filled by MakeDownloaderState and emptied by CompleteNow, so the count getters test it first
    // and give 0 without it.
    std::optional<Net::Downloader> net;
    std::string refusal;  // why this downloader cannot run (it fails when begun)
    // Stays true after a failure too, so a retry needs a new downloader.
    bool begun = false;
    PackageDownloader::FileStartHandler onFileStart;
    PackageDownloader::ProgressHandler onProgress;
    PackageDownloader::EndHandler onEnd;
    PackageDownloader::ErrorHandler onError;

    // Forwards the network downloader's reports to the handlers set on this state, whenever
    // they were set. The reports hold the state while they run: a handler may drop every copy.
    void Attach() {
        // A strong pointer here would close a cycle from state to net to handler and back, and the
        // state would not be freed.
        std::weak_ptr<OperationState> weak = weak_from_this();
        auto self = [weak] { return std::static_pointer_cast<DownloaderState>(weak.lock()); };
        net->SetFileStartHandler([self](const std::string& name, std::int64_t size) {
            if (auto s = self(); s && s->onFileStart) s->onFileStart(name, size);
        });
        net->SetProgressHandler([self](int totalCount, int doneCount, std::int64_t totalBytes, std::int64_t doneBytes) {
            auto s = self();
            if (!s) return;
            // An empty list would divide 0 by 0, so progress is then left as it is; 50 of 200
            // bytes gives 0.25.
            if (totalBytes > 0) s->progress = static_cast<float>(static_cast<double>(doneBytes) / static_cast<double>(totalBytes));
            if (s->onProgress) s->onProgress(totalCount, doneCount, totalBytes, doneBytes);
        });
        net->SetErrorHandler([self](const std::string& name, const std::string& error) {
            if (auto s = self(); s && s->onError) s->onError(name, error);
        });
        net->SetEndHandler([self](bool succeeded) {
            auto s = self();
            if (!s) return;
            // The end handler runs before the operation is settled, so inside it the downloader
            // does not count as done yet.
            GuardedCall(kEndHandler, s->onEnd, succeeded);
            if (succeeded) s->Succeed();
            else s->Fail(s->net->Error());
        });
    }

    void Begin() {
        if (begun) throw PackageException("The downloader has begun already.");
        // Set before a handler can run, so a handler that begins the downloader again gets the
        // exception.
        begun = true;
        OperationSystem::Start(shared_from_this());
        // A refused downloader ends in the same order as a real one, handler first and then Fail,
        // and net is not begun.
        if (!refusal.empty()) {
            GuardedCall(kEndHandler, onEnd, false);
            Fail(refusal);
            return;
        }
        net->Begin();
    }

    // The network downloader reports its end itself; nothing to step.
    void Update() override {}

    // Ends an unfinished download as failed, after which the counts read 0; a finished one returns
    // early and keeps its counts.
    void CompleteNow() override {
        if (IsDone()) return;
        // Stops every transfer and removes what they wrote so far.
        net.reset();
        Fail("The downloader waits on the content server and cannot be finished within one call; wait for it over frames instead.");
    }
};

// Null when the operation has no state or one of another kind.
DownloaderState* StateOf(const Operation& operation) { return dynamic_cast<DownloaderState*>(operation.State().get()); }

// Used by the setters and BeginDownload, which raise on an empty downloader where the getters
// answer 0.
DownloaderState& Require(const Operation& operation) {
    auto* s = StateOf(operation);
    if (!s) throw PackageException("The downloader is empty.");
    return *s;
}

}  // namespace

std::shared_ptr<OperationState> MakeDownloaderState(std::vector<Net::DownloadFile> files, Net::DownloaderSettings settings,
                                                    std::string refusal) {
    auto s = std::make_shared<DownloaderState>();
    s->net.emplace(std::move(files), settings);
    s->refusal = std::move(refusal);
    // Must come after make_shared: weak_from_this is empty until a shared_ptr owns the object, and
    // the reports would then find no state.
    s->Attach();
    return s;
}

}  // namespace detail

int PackageDownloader::TotalDownloadCount() const {
    auto* s = detail::StateOf(*this);
    return s && s->net ? s->net->TotalDownloadCount() : 0;
}
std::int64_t PackageDownloader::TotalDownloadBytes() const {
    auto* s = detail::StateOf(*this);
    return s && s->net ? s->net->TotalDownloadBytes() : 0;
}
int PackageDownloader::CurrentDownloadCount() const {
    auto* s = detail::StateOf(*this);
    return s && s->net ? s->net->CurrentDownloadCount() : 0;
}
std::int64_t PackageDownloader::CurrentDownloadBytes() const {
    auto* s = detail::StateOf(*this);
    return s && s->net ? s->net->CurrentDownloadBytes() : 0;
}

void PackageDownloader::SetFileStartHandler(FileStartHandler handler) const { detail::Require(*this).onFileStart = std::move(handler); }
void PackageDownloader::SetProgressHandler(ProgressHandler handler) const { detail::Require(*this).onProgress = std::move(handler); }
void PackageDownloader::SetEndHandler(EndHandler handler) const { detail::Require(*this).onEnd = std::move(handler); }
void PackageDownloader::SetErrorHandler(ErrorHandler handler) const { detail::Require(*this).onError = std::move(handler); }

void PackageDownloader::BeginDownload() const { detail::Require(*this).Begin(); }

}  // namespace Packages
