#pragma once
// The package manager's transfer engine: every HTTPS transfer of the process runs in one libcurl
// multi handle on the main thread.
//
// It plugs itself into the frame when first used: a step in the Packages stage (Poll) and the
// frame's idle wait (Wait), so data keeps flowing while the frame sleeps. Certificate checks are
// always on; only the set of trusted certificates can be changed (SetCaFile). Only https
// addresses are fetched, redirects included.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Packages::Net {

using TransferId = std::uint64_t;

// How a transfer ended. `error` is empty when it succeeded; otherwise it says why, without the address.
struct TransferResult {
    bool succeeded = false;
    long httpStatus = 0;
    std::string error;
};

// One transfer to start.
struct TransferRequest {
    std::string url;
    // The transfer fails after this many seconds of the engine's clock without any data.
    double timeoutSeconds = 60;
    // It also fails when the body arrives slower than this on average over a whole time-out (a
    // server that sends a byte now and then is never silent); 0 turns the limit off. Such a
    // trickle is found within about twice the time-out.
    std::int64_t lowSpeedBytesPerSecond = 1024;
    // Receives the body piece by piece; answering false aborts the transfer (its owner knows why).
    std::function<bool(std::string_view bytes)> onData;
    // Called once when the transfer ends, from Poll or Wait, never from within Start.
    std::function<void(const TransferResult& result)> onEnd;
};

class TransferEngine {
public:
    // The process's engine; the first call creates it and plugs it into the frame.
    static TransferEngine& Instance();

    ~TransferEngine();
    TransferEngine(const TransferEngine&) = delete;
    TransferEngine& operator=(const TransferEngine&) = delete;

    // Trusts exactly the certificates in this PEM file (for local servers) instead of the
    // system's; empty restores the system's. Applies to transfers started afterwards.
    void SetCaFile(std::string path);
    const std::string& CaFile() const { return caFile_; }

    // How long the frame's own Poll may move data (default 2 ms); the rest flows in the frame's
    // wait. Transfers that get data after it pause until the next Poll or Wait.
    void SetPollBudget(double seconds);
    double PollBudget() const;

    // Starts a transfer; it runs as Poll and Wait are called.
    TransferId Start(TransferRequest request);
    // Ends a transfer without calling its onEnd. Unknown or ended ids are ignored.
    // Not to be called from within an onData.
    void Cancel(TransferId id);
    // The number of transfers that have not ended.
    std::size_t RunningCount() const { return transfers_.size(); }

    // One frame's work: moves data, ends finished and timed-out transfers, then runs the frame
    // work of the engine's users (their per-frame reports).
    void Poll();
    // Moves data for up to `seconds` of real time, waking as soon as a socket is ready (the
    // frame's idle wait), and returns by then. Transfers may end in it, and wait work runs after
    // each round of data; frame work does not run.
    void Wait(double seconds);

    // Adds work to run at the end of every Poll; returns an id for RemoveFrameWork.
    int AddFrameWork(std::function<void()> work);
    void RemoveFrameWork(int id);
    // Adds work to run in Wait after each round of data: the users' own bookkeeping, never their
    // handlers. It answers true while it waits for something outside the network (a background
    // job); Wait then looks again within a millisecond instead of sleeping on the sockets.
    // Returns an id for RemoveWaitWork.
    int AddWaitWork(std::function<bool()> work);
    void RemoveWaitWork(int id);

private:
    TransferEngine();
    struct Transfer;
    struct MultiDeleter {
        void operator()(void* multi) const;
    };

    using Deadline = std::chrono::steady_clock::time_point;
    // Moves data until `deadline`: a transfer that gets data after it pauses until the next
    // Perform, so one call never runs far past it however much data the sockets hold.
    void Perform(Deadline deadline);
    void Resume();
    void End(TransferId id, TransferResult result);
    void CheckTimeouts();
    static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);

    std::unique_ptr<void, MultiDeleter> multi_;
    std::string caFile_;
    TransferId nextId_ = 1;
    std::map<TransferId, std::unique_ptr<Transfer>> transfers_;
    Deadline performDeadline_{};
    std::chrono::steady_clock::duration pollBudget_ = std::chrono::milliseconds(2);
    std::size_t pausedCount_ = 0;
    int nextWorkId_ = 1;
    // Runs each piece of work still in `list` (work may add or remove work); true when any
    // answered true.
    template <class Result>
    static bool RunWork(const std::vector<std::pair<int, std::function<Result()>>>& list);
    std::vector<std::pair<int, std::function<void()>>> frameWork_;
    std::vector<std::pair<int, std::function<bool()>>> waitWork_;
};

}  // namespace Packages::Net
