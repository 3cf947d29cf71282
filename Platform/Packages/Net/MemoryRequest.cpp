/*
 * Fetches a small file into memory through the transfer engine, trying its addresses one after the
 * other. The constructor builds the address list and starts the first transfer; onData collects
 * the bytes, and OnEnd either settles the request or calls StartNext for the next address. The
 * state is shared, but the callbacks hold it weakly, so a transfer never keeps a dropped request
 * alive.
 */
#include "Packages/Net/MemoryRequest.h"

#include <vector>

#include "Engine/World.h"
#include "Packages/Net/TransferEngine.h"

namespace Packages::Net {

// With ticks 5, "a/v.txt" becomes "a/v.txt?t=5" and "a/v.txt?x=1" becomes "a/v.txt?x=1&t=5".
std::string WithTimeStamp(const std::string& url, long long ticks) {
    return url + (url.find('?') == std::string::npos ? "?t=" : "&t=") + std::to_string(ticks);
}

struct MemoryRequest::State : std::enable_shared_from_this<MemoryRequest::State> {
    MemoryRequestSettings settings;
    std::vector<std::string> urls;  // main, then fallback
    // Index of the next address to try; StartNext needs it to be below urls.size().
    std::size_t next = 0;
    TransferId transfer = 0;
    bool running = false;
    bool done = false;
    bool succeeded = false;
    bool tooLarge = false;
    std::string bytes;
    std::string error;
    std::string answeredUrl;

    void StartNext() {
        const std::string url = urls[next++];
        // Each address starts clean, so no bytes or size failure carry over from the one before.
        bytes.clear();
        tooLarge = false;
        running = true;
        std::weak_ptr<State> weak = weak_from_this();
        TransferRequest request;
        request.url = url;
        request.timeoutSeconds = settings.timeoutSeconds;
        request.onData = [weak](std::string_view piece) {
            auto self = weak.lock();
            if (!self) return false;
            // An answer of exactly 67108864 bytes is still accepted. The piece is tested before it
            // is appended, so `bytes` never grows past the limit.
            if (self->bytes.size() + piece.size() > kMaxMemoryRequestBytes) {
                self->tooLarge = true;
                return false;
            }
            self->bytes.append(piece);
            return true;
        };
        request.onEnd = [weak, url](const TransferResult& result) {
            if (auto self = weak.lock()) self->OnEnd(url, result);
        };
        transfer = TransferEngine::Instance().Start(std::move(request));
    }

    // Reasons add up as "address: reason; address: reason". A success clears them, so Error is
    // empty even when the main address failed first.
    void OnEnd(const std::string& url, const TransferResult& result) {
        running = false;
        if (result.succeeded) {
            succeeded = true;
            done = true;
            answeredUrl = url;
            error.clear();
            return;
        }
        const std::string why = tooLarge ? "answer larger than " + std::to_string(kMaxMemoryRequestBytes) + " bytes" : result.error;
        if (!error.empty()) error += "; ";
        error += url + ": " + why;
        bytes.clear();
        if (next < urls.size()) {
            StartNext();
        } else {
            done = true;
        }
    }
};

MemoryRequest::MemoryRequest(std::string mainUrl, std::string fallbackUrl, MemoryRequestSettings settings)
    : state_(std::make_shared<State>()) {
    state_->settings = settings;
    // Read once, so both addresses carry the same stamp.
    const long long ticks = Engine::World::GetClock().LocalNow();
    auto address = [&](const std::string& url) { return settings.appendTimeStamp ? WithTimeStamp(url, ticks) : url; };
    if (!mainUrl.empty()) state_->urls.push_back(address(mainUrl));
    if (!fallbackUrl.empty()) state_->urls.push_back(address(fallbackUrl));
    if (state_->urls.empty()) {
        // Without an address the request is done and failed at once, and no transfer starts.
        state_->done = true;
        state_->error = "no address to request";
        return;
    }
    state_->StartNext();
}

MemoryRequest::~MemoryRequest() {
    // A moved-from request has no state and cancels nothing.
    if (state_ && state_->running) TransferEngine::Instance().Cancel(state_->transfer);
}

MemoryRequest::MemoryRequest(MemoryRequest&&) noexcept = default;
MemoryRequest& MemoryRequest::operator=(MemoryRequest&& other) noexcept {
    if (this != &other) {
        // The transfer being replaced is cancelled first, as its id is lost with the old state.
        if (state_ && state_->running) TransferEngine::Instance().Cancel(state_->transfer);
        state_ = std::move(other.state_);
    }
    return *this;
}

bool MemoryRequest::IsDone() const { return state_ && state_->done; }
bool MemoryRequest::IsSucceeded() const { return state_ && state_->succeeded; }
std::string MemoryRequest::Error() const { return state_ ? state_->error : std::string(); }
const std::string& MemoryRequest::Bytes() const {
    static const std::string empty;
    // Bytes of a transfer still running are not shown; the static empty string keeps the returned
    // reference valid.
    return state_ && state_->succeeded ? state_->bytes : empty;
}
const std::string& MemoryRequest::AnsweredUrl() const {
    static const std::string empty;
    return state_ ? state_->answeredUrl : empty;
}

}  // namespace Packages::Net
