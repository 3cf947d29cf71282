#include "Packages/Net/Downloader.h"

#include <deque>
#include <exception>
#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <set>
#include <utility>

#include "Engine/World.h"
#include "Packages/Net/FileCheck.h"
#include "Packages/Net/FileChecker.h"
#include "Packages/Internal/OperationState.h"
#include "Packages/Net/TransferEngine.h"
#include "Packages/PackageException.h"

namespace Packages::Net {

namespace fs = std::filesystem;

namespace {

// The longest wait between two attempts of a file.
constexpr double kMaxRetryWaitSeconds = 30;

double EngineSeconds() { return Engine::World::GetClock().Seconds(); }

// A handler's exception is reported to the package manager's log; it must not cut the frame's
// other reports short.
template <class F, class... Args>
void CallHandler(const F& handler, Args&&... args) {
    detail::GuardedCall("A download handler", handler, std::forward<Args>(args)...);
}

}  // namespace

struct Downloader::State : std::enable_shared_from_this<Downloader::State> {
    // Waiting (not begun, or queued for another attempt) -> Running (its transfer runs; a
    // background writer writes and hashes it) -> Checking (whole; the writer finishes, checks it
    // and flushes it to the disk) -> Committing (renamed into place; its folder being flushed)
    // -> Done; or Failed after its last attempt.
    enum class FilePhase { Waiting, Running, Checking, Committing, Done, Failed };
    struct File {
        DownloadFile file;
        FileCheck check;
        FilePhase phase = FilePhase::Waiting;
        int attempts = 0;
        double retryAt = 0;  // engine time from which the next attempt may start
        std::int64_t received = 0;
        TransferId transfer = 0;
        FileWrite out;
        std::shared_ptr<const FileCheckJob> job;  // the check, then the folder flush
        std::string abortReason;
        std::string url;  // of the current attempt
        fs::path temporary;
    };
    enum class Phase { Ready, Running, Ending, Done };

    DownloaderSettings settings;
    std::vector<File> files;
    std::int64_t totalBytes = 0;
    FileStartHandler onFileStart;
    ProgressHandler onProgress;
    EndHandler onEnd;
    ErrorHandler onError;

    Phase phase = Phase::Ready;
    bool succeeded = false;
    std::string error;
    int workId = 0;
    int waitWorkId = 0;
    std::size_t nextWaiting = 0;
    std::deque<std::size_t> retryQueue;  // in the order the files failed
    std::minstd_rand jitter{std::random_device{}()};
    std::vector<std::size_t> checking;
    std::vector<std::size_t> committing;
    int running = 0;
    int doneCount = 0;
    std::int64_t doneBytes = 0;

    // Reports kept for the next Poll.
    std::vector<std::pair<std::string, std::int64_t>> startReports;
    std::optional<std::pair<std::string, std::string>> errorReport;
    int reportedCount = -1;
    std::int64_t reportedBytes = -1;

    std::int64_t CurrentBytes() const {
        std::int64_t bytes = doneBytes;
        for (const auto& f : files) {
            if (f.phase == FilePhase::Running || f.phase == FilePhase::Checking || f.phase == FilePhase::Committing) {
                bytes += f.received;
            }
        }
        return bytes;
    }

    std::string Validate() const {
        if (settings.maxConcurrent < 1) return "at least one file must run at once";
        if (settings.retries < 0) return "negative number of retries";
        if (!(settings.timeoutSeconds > 0)) return "the time-out must be positive";
        if (!(settings.retryWaitSeconds >= 0)) return "the wait between attempts must not be negative";
        return {};
    }

    std::optional<std::pair<std::string, std::string>> BadEntry() const {
        std::set<fs::path> destinations;
        for (const auto& f : files) {
            const std::string& name = f.file.name;
            if (f.file.mainUrl.empty()) return std::pair(name, std::string("no address"));
            if (f.file.destination.empty()) return std::pair(name, std::string("no destination"));
            if (auto problem = CheckProblem(f.check); !problem.empty()) return std::pair(name, problem);
            if (!destinations.insert(f.file.destination.lexically_normal()).second) {
                return std::pair(name, "destination " + f.file.destination.string() + " listed twice");
            }
        }
        return std::nullopt;
    }

    void Begin() {
        if (phase != Phase::Ready) throw PackageException("the downloader has already begun");
        phase = Phase::Running;
        std::optional<std::pair<std::string, std::string>> bad;
        if (auto problem = Validate(); !problem.empty()) bad = std::pair(std::string(), "bad settings: " + problem);
        if (!bad) bad = BadEntry();
        if (bad) {
            // Nothing ran: report and end now, as the list can never succeed.
            phase = Phase::Done;
            error = bad->first.empty() ? bad->second : bad->first + ": " + bad->second;
            CallHandler(onError, bad->first, bad->second);
            CallHandler(onEnd, false);
            return;
        }
        if (files.empty()) {
            phase = Phase::Done;
            succeeded = true;
            CallHandler(onEnd, true);
            return;
        }
        std::weak_ptr<State> weak = weak_from_this();
        workId = TransferEngine::Instance().AddFrameWork([weak] {
            if (auto self = weak.lock()) self->FrameWork();
        });
        waitWorkId = TransferEngine::Instance().AddWaitWork([weak] {
            auto self = weak.lock();
            return self && self->WaitWork();
        });
        StartMore();
    }

    // Starts files while fewer than the allowed number are transferring: retries whose wait is
    // over first, then files not yet begun. Called again every frame, so waiting retries start
    // in the first frame after their wait.
    void StartMore() {
        while (phase == Phase::Running && running < settings.maxConcurrent) {
            std::size_t i = 0;
            const double now = EngineSeconds();
            const auto due = std::find_if(retryQueue.begin(), retryQueue.end(), [&](std::size_t r) { return files[r].retryAt <= now; });
            if (due != retryQueue.end()) {
                i = *due;
                retryQueue.erase(due);
            } else if (nextWaiting < files.size()) {
                i = nextWaiting++;
            } else {
                break;
            }
            auto& f = files[i];
            if (f.attempts == 0) startReports.emplace_back(f.file.name, f.file.size);
            f.phase = FilePhase::Running;
            ++running;
            if (auto why = StartAttempt(i); !why.empty()) {
                --running;
                AttemptFailed(i, why);
            }
        }
    }

    // Starts one attempt of a file from scratch; the reason when it could not start.
    std::string StartAttempt(std::size_t i) {
        auto& f = files[i];
        ++f.attempts;
        f.received = 0;
        f.abortReason.clear();
        f.temporary = TemporaryPathOf(f.file.destination);
        std::error_code ec;
        const auto folder = f.file.destination.parent_path();
        if (!folder.empty()) fs::create_directories(folder, ec);
        if (ec) return "could not create " + folder.string() + ": " + ec.message();
        // Emptied first: a retry never continues a partial file.
        std::string why;
        f.out = FileChecker::Instance().Write(f.temporary, f.check, why);
        if (!f.out) return why;
        const bool useFallback = f.attempts % 2 == 0 && !f.file.fallbackUrl.empty();
        const std::string url = useFallback ? f.file.fallbackUrl : f.file.mainUrl;
        f.url = url;
        std::weak_ptr<State> weak = weak_from_this();
        TransferRequest request;
        request.url = url;
        request.timeoutSeconds = settings.timeoutSeconds;
        request.onData = [weak, i](std::string_view bytes) {
            auto self = weak.lock();
            return self && self->OnData(i, bytes);
        };
        request.onEnd = [weak, i, url](const TransferResult& result) {
            if (auto self = weak.lock()) self->OnTransferEnd(i, url, result);
        };
        f.transfer = TransferEngine::Instance().Start(std::move(request));
        return {};
    }

    bool OnData(std::size_t i, std::string_view bytes) {
        auto& f = files[i];
        if (f.received + static_cast<std::int64_t>(bytes.size()) > f.file.size) {
            f.abortReason = "more bytes than the expected " + std::to_string(f.file.size);
            return false;
        }
        if (!f.out.Append(bytes)) {
            f.abortReason = f.out.Error();
            return false;
        }
        f.received += static_cast<std::int64_t>(bytes.size());
        return true;
    }

    void OnTransferEnd(std::size_t i, const std::string& url, const TransferResult& result) {
        auto& f = files[i];
        f.transfer = 0;
        --running;
        if (!result.succeeded) {
            AttemptFailed(i, url + ": " + (f.abortReason.empty() ? result.error : f.abortReason));
        } else if (f.received != f.file.size) {
            AttemptFailed(i, url + ": size mismatch: expected " + std::to_string(f.file.size) + " bytes, got " +
                                 std::to_string(f.received));
        } else {
            // The writer finishes the file, compares its hashes and puts it on the disk (a whole
            // file is on the disk before it is renamed into place, DurableFiles.h); the slot is
            // free for the next file now.
            f.phase = FilePhase::Checking;
            f.job = f.out.Finish();
            checking.push_back(i);
        }
        StartMore();
    }

    // The files whose background job (of `list`) has finished, taken out of it.
    std::vector<std::size_t> TakeFinished(std::vector<std::size_t>& list) {
        std::vector<std::size_t> finished;
        std::erase_if(list, [&](std::size_t i) {
            if (!files[i].job->IsDone()) return false;
            finished.push_back(i);
            return true;
        });
        return finished;
    }

    // Takes the results of finished checks: renames the files that passed into place, and has
    // their folders flushed, one flush per folder for the files renamed together.
    void TakeChecks() {
        if (phase != Phase::Running) return;
        std::vector<std::pair<fs::path, std::shared_ptr<const FileCheckJob>>> flushes;
        for (std::size_t i : TakeFinished(checking)) {
            if (phase != Phase::Running) break;
            auto& f = files[i];
            const std::string mismatch = f.job->Mismatch();
            f.job.reset();
            if (!mismatch.empty()) {
                AttemptFailed(i, f.url + ": " + mismatch);
                continue;
            }
            std::error_code ec;
            // An old marker must not vouch for the new file, even for a moment.
            fs::remove(VerifiedMarkPathOf(f.file.destination), ec);
            fs::rename(f.temporary, f.file.destination, ec);
            if (ec) {
                AttemptFailed(i, "could not move " + f.temporary.string() + " into place: " + ec.message());
                continue;
            }
            const fs::path folder = f.file.destination.parent_path();
            auto flush = std::find_if(flushes.begin(), flushes.end(), [&](const auto& fl) { return fl.first == folder; });
            if (flush == flushes.end()) flush = flushes.insert(flushes.end(), {folder, FileChecker::Instance().FlushFolder(folder)});
            f.phase = FilePhase::Committing;
            f.job = flush->second;
            committing.push_back(i);
        }
    }

    // Counts the files whose rename is on the disk.
    void TakeCommits() {
        if (phase != Phase::Running) return;
        for (std::size_t i : TakeFinished(committing)) Commit(i);
    }

    void Commit(std::size_t i) {
        auto& f = files[i];
        f.job.reset();
        MarkVerified(f.file.destination, f.check);
        f.phase = FilePhase::Done;
        f.received = 0;
        ++doneCount;
        doneBytes += f.file.size;
        if (doneCount == static_cast<int>(files.size())) End(true);
    }

    // An attempt failed (the file no longer counts as running or checking): queue the next
    // attempt, or fail the whole download after the last one.
    void AttemptFailed(std::size_t i, const std::string& why) {
        auto& f = files[i];
        DropTemporary(f);
        if (f.attempts <= settings.retries) {
            f.phase = FilePhase::Waiting;
            f.retryAt = EngineSeconds() + RetryWait(f.attempts);
            retryQueue.push_back(i);
            return;
        }
        f.phase = FilePhase::Failed;
        error = f.file.name + ": " + why;
        errorReport = std::pair(f.file.name, why);
        StopAll();
        End(false);
    }

    // The wait after a file's `attempts`-th failed attempt: a short outage costs a few seconds
    // instead of every attempt at once.
    double RetryWait(int attempts) {
        if (settings.retryWaitSeconds <= 0) return 0;
        const double base = std::min(settings.retryWaitSeconds * std::ldexp(1.0, std::min(attempts - 1, 30)), kMaxRetryWaitSeconds);
        return base * (1.0 + 0.25 * std::uniform_real_distribution<double>(0.0, 1.0)(jitter));
    }

    static void DropTemporary(File& f) {
        f.out = FileWrite();
        f.job.reset();
        f.received = 0;
        std::error_code ec;
        if (!f.temporary.empty()) fs::remove(f.temporary, ec);
    }

    // Stops every running and checking file and removes its temporary file. A file already
    // renamed into place stays there without a marker: a later look checks its bytes.
    void StopAll() {
        for (auto& f : files) {
            if (f.phase == FilePhase::Committing) {
                f.job.reset();
                f.received = 0;
                f.phase = FilePhase::Waiting;
                continue;
            }
            if (f.phase != FilePhase::Running && f.phase != FilePhase::Checking) continue;
            if (f.transfer) TransferEngine::Instance().Cancel(f.transfer);
            f.transfer = 0;
            DropTemporary(f);
            f.phase = FilePhase::Waiting;
        }
        running = 0;
        checking.clear();
        committing.clear();
        retryQueue.clear();
    }

    void End(bool ok) {
        succeeded = ok;
        phase = Phase::Ending;
    }

    // In the frame's wait: finished checks and folder flushes are taken as soon as they are done,
    // not a frame later (the reports wait for the frame). True while a background job runs.
    bool WaitWork() {
        TakeCommits();
        TakeChecks();
        return phase == Phase::Running && (!checking.empty() || !committing.empty());
    }

    // The frame's work: counts committed files, commits checked files, then reports in order:
    // file starts, progress, the failed file, the end.
    void FrameWork() {
        auto keep = shared_from_this();
        TakeCommits();
        TakeChecks();
        StartMore();
        auto starts = std::move(startReports);
        startReports.clear();
        for (auto& [name, size] : starts) CallHandler(onFileStart, name, size);
        const std::int64_t bytes = CurrentBytes();
        if (doneCount != reportedCount || bytes != reportedBytes) {
            reportedCount = doneCount;
            reportedBytes = bytes;
            CallHandler(onProgress, static_cast<int>(files.size()), doneCount, totalBytes, bytes);
        }
        if (phase != Phase::Ending) return;
        if (errorReport) {
            auto report = std::move(*errorReport);
            errorReport.reset();
            CallHandler(onError, report.first, report.second);
        }
        phase = Phase::Done;
        RemoveWork();
        CallHandler(onEnd, succeeded);
    }

    void Stop() {
        StopAll();
        RemoveWork();
    }

    // Takes the frame's and the wait's work out of the transfer engine (nothing when not begun).
    void RemoveWork() {
        if (workId) TransferEngine::Instance().RemoveFrameWork(workId);
        if (waitWorkId) TransferEngine::Instance().RemoveWaitWork(waitWorkId);
        workId = 0;
        waitWorkId = 0;
    }
};

Downloader::Downloader(std::vector<DownloadFile> files, DownloaderSettings settings) : state_(std::make_shared<State>()) {
    state_->settings = settings;
    state_->files.reserve(files.size());
    for (auto& file : files) {
        State::File f;
        f.check = FileCheck{file.size, file.crc32, file.sha256};
        state_->totalBytes += file.size > 0 ? file.size : 0;
        f.file = std::move(file);
        state_->files.push_back(std::move(f));
    }
}

Downloader::~Downloader() {
    if (state_) state_->Stop();
}

Downloader::Downloader(Downloader&&) noexcept = default;

Downloader& Downloader::operator=(Downloader&& other) noexcept {
    if (this != &other) {
        if (state_) state_->Stop();
        state_ = std::move(other.state_);
    }
    return *this;
}

int Downloader::TotalDownloadCount() const { return state_ ? static_cast<int>(state_->files.size()) : 0; }
std::int64_t Downloader::TotalDownloadBytes() const { return state_ ? state_->totalBytes : 0; }
int Downloader::CurrentDownloadCount() const { return state_ ? state_->doneCount : 0; }
std::int64_t Downloader::CurrentDownloadBytes() const { return state_ ? state_->CurrentBytes() : 0; }

void Downloader::SetFileStartHandler(FileStartHandler handler) { state_->onFileStart = std::move(handler); }
void Downloader::SetProgressHandler(ProgressHandler handler) { state_->onProgress = std::move(handler); }
void Downloader::SetEndHandler(EndHandler handler) { state_->onEnd = std::move(handler); }
void Downloader::SetErrorHandler(ErrorHandler handler) { state_->onError = std::move(handler); }

void Downloader::Begin() {
    if (!state_) throw PackageException("the downloader was moved from");
    state_->Begin();
}

bool Downloader::IsDone() const { return state_ && state_->phase == State::Phase::Done; }
bool Downloader::IsSucceeded() const { return IsDone() && state_->succeeded; }
std::string Downloader::Error() const { return state_ && !state_->succeeded ? state_->error : std::string(); }

}  // namespace Packages::Net
