#pragma once
// A request whose answer is kept in memory (a version file, a manifest and its hash file).
#include <cstddef>
#include <memory>
#include <string>

namespace Packages::Net {

struct MemoryRequestSettings {
    // Each address fails after this many seconds of the engine's clock without any data.
    double timeoutSeconds = 60;
    // Adds the query parameter "t=<local time in ticks>" so no cache on the way answers.
    bool appendTimeStamp = false;
};

// Answers larger than this fail: a memory request is for small files.
inline constexpr std::size_t kMaxMemoryRequestBytes = 64u << 20;

// Adds the time-stamp parameter to an address ("?t=..." or "&t=...").
std::string WithTimeStamp(const std::string& url, long long ticks);

// Fetches one file into memory from its main address, and from its fallback address when the
// main one fails (an empty fallback is not tried). Starts at construction; runs as the frame
// runs. Move-only; destroying it stops the request. An operation: IsDone, IsSucceeded, Error.
class [[nodiscard]] MemoryRequest {
public:
    MemoryRequest(std::string mainUrl, std::string fallbackUrl, MemoryRequestSettings settings = {});
    ~MemoryRequest();
    MemoryRequest(MemoryRequest&&) noexcept;
    MemoryRequest& operator=(MemoryRequest&&) noexcept;
    MemoryRequest(const MemoryRequest&) = delete;
    MemoryRequest& operator=(const MemoryRequest&) = delete;

    bool IsDone() const;
    bool IsSucceeded() const;
    // Why it failed: the address and reason of each address tried; empty otherwise.
    std::string Error() const;
    // The answer's bytes once it succeeded; empty before.
    const std::string& Bytes() const;
    // The address (with its time stamp) that answered; empty before success.
    const std::string& AnsweredUrl() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace Packages::Net
