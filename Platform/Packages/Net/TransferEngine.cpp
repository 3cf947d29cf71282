/*
 * Drives all transfers through one curl multi handle. Start puts a Transfer in transfers_, and
 * curl's callbacks reach it by raw pointer; OnWrite passes body bytes to onData until
 * performDeadline_, then pauses the transfer. Perform sets that deadline, resumes what was paused,
 * lets curl move data and ends what finished, while CheckTimeouts, reached only from Poll, ends
 * what was silent, too slow or never started. Both collect their results first and then call End,
 * because the onEnd callbacks it runs may change the map.
 */
#include "Packages/Net/TransferEngine.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <type_traits>

#include "Engine/World.h"

namespace Packages::Net {

namespace {

double EngineSeconds() { return Engine::World::GetClock().Seconds(); }

// "60" for whole seconds, "0.5" otherwise.
std::string SecondsText(double seconds) {
    if (std::floor(seconds) == seconds && std::abs(seconds) < 1e15) {
        return std::to_string(static_cast<long long>(seconds));
    }
    std::string text = std::to_string(seconds);
    while (!text.empty() && text.back() == '0') text.pop_back();
    return text;
}

}  // namespace

// Curl holds this object's address for its callbacks and error buffer, so it must not move while
// the easy handle lives. The map owns it through a unique_ptr, whose own moves leave the address
// unchanged.
struct TransferEngine::Transfer {
    TransferEngine* engine = nullptr;
    TransferId id = 0;
    CURL* easy = nullptr;
    TransferRequest request;
    double lastDataSeconds = 0;
    // The low-speed window: when it began (at the first body bytes; until then the silence
    // time-out alone applies) and the body bytes received since.
    std::optional<double> windowStartSeconds;
    std::int64_t windowBytes = 0;
    bool abortedByReceiver = false;
    bool paused = false;
    // Set when the transfer could not even be started; it ends in the next Poll.
    std::optional<TransferResult> failedAtStart;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

void TransferEngine::MultiDeleter::operator()(void* multi) const { curl_multi_cleanup(static_cast<CURLM*>(multi)); }

TransferEngine& TransferEngine::Instance() {
    static TransferEngine engine;
    return engine;
}

TransferEngine::TransferEngine() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_.reset(curl_multi_init());
    // Both hooks go through Instance, so neither may run before this constructor returns: the
    // static being initialised would be entered again.
    Engine::World::AddStep(Engine::FrameStage::Packages, [] { Instance().Poll(); });
    Engine::World::SetFrameWait([](double seconds) { Instance().Wait(seconds); });
}

TransferEngine::~TransferEngine() {
    for (auto& [id, t] : transfers_) {
        if (t->easy) {
            curl_multi_remove_handle(static_cast<CURLM*>(multi_.get()), t->easy);
            curl_easy_cleanup(t->easy);
        }
    }
    transfers_.clear();
}

void TransferEngine::SetCaFile(std::string path) { caFile_ = std::move(path); }

// A negative budget counts as 0. With 0 the deadline has passed by the time data arrives, so each
// piece offered in Poll pauses its transfer and the body moves only in Wait.
void TransferEngine::SetPollBudget(double seconds) {
    pollBudget_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(0.0, seconds)));
}

double TransferEngine::PollBudget() const { return std::chrono::duration<double>(pollBudget_).count(); }

TransferId TransferEngine::Start(TransferRequest request) {
    auto t = std::make_unique<Transfer>();
    t->engine = this;
    t->id = nextId_++;
    t->request = std::move(request);
    // Silence is counted from here, so resolving the name and connecting use up the time-out too.
    t->lastDataSeconds = EngineSeconds();
    CURL* easy = curl_easy_init();
    if (!easy) {
        t->failedAtStart = TransferResult{false, 0, "could not create a transfer"};
    } else {
        t->easy = easy;
        curl_easy_setopt(easy, CURLOPT_URL, t->request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TransferEngine::OnWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TransferEngine::OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        // Makes a status of 400 or more end as CURLE_HTTP_RETURNED_ERROR, so that an error page
        // does not reach onData as if it were the file.
        curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile_.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile_.c_str());
        // A paused transfer keeps the piece it was offered; a small buffer keeps that piece small.
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 64L * 1024L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "EkFrameWork-Packages/1");
        // A handle that curl did not accept is cleaned up and cleared at once, so End and Cancel
        // skip their curl calls for it. The caller still gets an id and learns of the failure
        // through onEnd in the next Poll.
        if (curl_multi_add_handle(static_cast<CURLM*>(multi_.get()), easy) != CURLM_OK) {
            curl_easy_cleanup(easy);
            t->easy = nullptr;
            t->failedAtStart = TransferResult{false, 0, "could not start a transfer"};
        }
    }
    const TransferId id = t->id;
    transfers_.emplace(id, std::move(t));
    return id;
}

void TransferEngine::Cancel(TransferId id) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    // Without this the count would stay above zero, and Wait would go on polling without any sleep
    // for a transfer that is gone.
    if (it->second->paused) --pausedCount_;
    if (it->second->easy) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_.get()), it->second->easy);
        curl_easy_cleanup(it->second->easy);
    }
    transfers_.erase(it);
}

std::size_t TransferEngine::OnWrite(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::size_t bytes = size * count;
    // Data has arrived even when it waits in a pause: that is progress.
    t->lastDataSeconds = EngineSeconds();
    // Tested before onData, so a piece that is put off has not been delivered yet and the receiver
    // does not get it twice.
    if (std::chrono::steady_clock::now() >= t->engine->performDeadline_) {
        // curl keeps this piece and offers it again after Resume.
        if (!t->paused) ++t->engine->pausedCount_;
        t->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (t->request.onData && !t->request.onData(std::string_view(data, bytes))) {
        t->abortedByReceiver = true;
        return CURL_WRITEFUNC_ERROR;
    }
    // Only accepted pieces open the window or count in it; a paused piece is counted when curl
    // offers it again.
    if (!t->windowStartSeconds) t->windowStartSeconds = t->lastDataSeconds;
    t->windowBytes += static_cast<std::int64_t>(bytes);
    return bytes;
}

// Headers renew the silence clock but leave the low-speed window alone, so a slow header phase is
// judged by silence only.
std::size_t TransferEngine::OnHeader(char*, std::size_t size, std::size_t count, void* self) {
    static_cast<Transfer*>(self)->lastDataSeconds = EngineSeconds();
    return size * count;
}

void TransferEngine::End(TransferId id, TransferResult result) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    // Taken out of the map before the callback, so a Cancel of this id from within onEnd finds
    // nothing, and the request that owns the running callback lives until this function returns.
    auto t = std::move(it->second);
    transfers_.erase(it);
    if (t->paused) --pausedCount_;
    if (t->easy) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_.get()), t->easy);
        curl_easy_cleanup(t->easy);
        t->easy = nullptr;
    }
    // The callback may start and cancel transfers: the map no longer holds this one.
    if (t->request.onEnd) t->request.onEnd(result);
}

void TransferEngine::Resume() {
    if (pausedCount_ == 0) return;
    // The ids are gathered first because End may run callbacks that change transfers_; each one is
    // looked up again before use.
    std::vector<TransferId> paused;
    for (auto& [id, t] : transfers_) {
        if (t->paused) paused.push_back(id);
    }
    for (TransferId id : paused) {
        auto it = transfers_.find(id);
        if (it == transfers_.end() || !it->second->paused) continue;
        Transfer& t = *it->second;
        // Cleared before curl is called, because OnWrite may run inside curl_easy_pause and pause
        // the transfer again; clearing it afterwards would lose that new pause.
        t.paused = false;
        --pausedCount_;
        // Hands the kept piece to OnWrite at once; a failure there ends the transfer here.
        const CURLcode code = curl_easy_pause(t.easy, CURLPAUSE_CONT);
        if (code != CURLE_OK) {
            End(id, TransferResult{false, 0, t.abortedByReceiver ? "aborted by the receiver" : curl_easy_strerror(code)});
        }
    }
}

void TransferEngine::Perform(Deadline deadline) {
    auto* multi = static_cast<CURLM*>(multi_.get());
    // Set before Resume, which may hand kept pieces to OnWrite at once; against the previous
    // round's expired deadline they would simply pause again.
    performDeadline_ = deadline;
    Resume();
    int running = 0;
    curl_multi_perform(multi, &running);

    // A message is no longer valid once its handle is removed, which End does, so the results are
    // copied out and ended after the queue is drained.
    std::vector<std::pair<TransferId, TransferResult>> ended;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        char* priv = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
        auto* t = reinterpret_cast<Transfer*>(priv);
        TransferResult result;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &result.httpStatus);
        const CURLcode code = msg->data.result;
        if (code == CURLE_OK) {
            result.succeeded = true;
        } else if (code == CURLE_HTTP_RETURNED_ERROR) {
            result.error = "HTTP " + std::to_string(result.httpStatus);
        } else if (code == CURLE_WRITE_ERROR && t->abortedByReceiver) {
            result.error = "aborted by the receiver";
        } else {
            std::string detail = t->errorBuffer[0] ? std::string(t->errorBuffer) : std::string(curl_easy_strerror(code));
            if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
                code == CURLE_SSL_CERTPROBLEM) {
                result.error = "certificate check failed: " + detail;
            } else {
                result.error = detail;
            }
        }
        ended.emplace_back(t->id, std::move(result));
    }
    for (auto& [id, result] : ended) End(id, std::move(result));
}

void TransferEngine::CheckTimeouts() {
    const double now = EngineSeconds();
    std::vector<std::pair<TransferId, TransferResult>> ended;
    for (auto& [id, t] : transfers_) {
        if (t->failedAtStart) {
            ended.emplace_back(id, *t->failedAtStart);
        } else if (now - t->lastDataSeconds > t->request.timeoutSeconds) {
            ended.emplace_back(id, TransferResult{false, 0, "no data for " + SecondsText(t->request.timeoutSeconds) + " seconds"});
        } else if (t->request.lowSpeedBytesPerSecond > 0 && t->windowStartSeconds &&
                   now - *t->windowStartSeconds > t->request.timeoutSeconds) {
            // A whole time-out has passed since the window began: enough bytes in it start a new
            // window; too few fail the transfer as too slow, unless it has gone quiet for half a
            // time-out, which the silence check above reports more truly (a stall) in a moment,
            // or data arrives first and the trickle is reported then.
            const double elapsed = now - *t->windowStartSeconds;
            // With a limit of 1024, a time-out of 60 and a check at 61 seconds, 1024 * 61 = 62464
            // bytes are wanted. That many start a fresh window; fewer fail the transfer only if
            // its last data came within the past 30 seconds.
            const double wanted = static_cast<double>(t->request.lowSpeedBytesPerSecond) * elapsed;
            if (static_cast<double>(t->windowBytes) >= wanted) {
                t->windowStartSeconds = now;
                t->windowBytes = 0;
            } else if (now - t->lastDataSeconds <= t->request.timeoutSeconds / 2) {
                ended.emplace_back(id, TransferResult{false, 0,
                                                      "slower than " + std::to_string(t->request.lowSpeedBytesPerSecond) +
                                                          " bytes per second for " + SecondsText(t->request.timeoutSeconds) + " seconds"});
            }
        }
    }
    for (auto& [id, result] : ended) End(id, std::move(result));
}

// Data moves before the time-outs are checked, so bytes that waited in the sockets during a long
// frame can renew the silence clock first. Frame work runs last and sees the transfers that ended
// in this call as ended.
void TransferEngine::Poll() {
    Perform(std::chrono::steady_clock::now() + pollBudget_);
    CheckTimeouts();
    RunWork(frameWork_);
}

template <class Result>
bool TransferEngine::RunWork(const std::vector<std::pair<int, std::function<Result()>>>& list) {
    if (list.empty()) return false;
    bool any = false;
    // Copied so that work may add or remove work.
    auto work = list;
    // Each id is looked up in the live list just before its turn, so work removed earlier in the
    // round is skipped, and work added in the round waits for the next.
    for (auto& [id, run] : work) {
        const bool stillThere = std::any_of(list.begin(), list.end(), [id = id](const auto& w) { return w.first == id; });
        if (!stillThere) continue;
        if constexpr (std::is_void_v<Result>) {
            run();
        } else {
            // The call stands first: with the operands swapped, the first true answer would keep
            // the remaining work from running.
            any = run() || any;
        }
    }
    return any;
}

void TransferEngine::Wait(double seconds) {
    using Steady = std::chrono::steady_clock;
    const auto end = Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
    auto* multi = static_cast<CURLM*>(multi_.get());
    // Whether wait work waits for a background job: it is looked at every millisecond then.
    bool watching = RunWork(waitWork_);
    while (true) {
        const auto now = Steady::now();
        // With `seconds` of 0 the wait ends here on its first pass: wait work has run once and no
        // data has moved.
        if (now >= end) return;
        if (transfers_.empty() && !watching) {
            std::this_thread::sleep_until(end);
            return;
        }
        // Paused transfers have data waiting in curl: no socket would wake the poll for them.
        auto ms = pausedCount_ > 0 ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        if (watching) ms = std::min<long long>(ms, 1);
        if (transfers_.empty()) {
            std::this_thread::sleep_until(std::min(end, now + std::chrono::milliseconds(1)));
        } else {
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<long long>(ms, 0)), nullptr);
            Perform(end);
        }
        watching = RunWork(waitWork_);
    }
}

// Frame work and wait work draw their ids from one counter, so an id given to the wrong Remove
// function matches nothing there.
int TransferEngine::AddFrameWork(std::function<void()> work) {
    const int id = nextWorkId_++;
    frameWork_.emplace_back(id, std::move(work));
    return id;
}

void TransferEngine::RemoveFrameWork(int id) {
    std::erase_if(frameWork_, [id](const auto& w) { return w.first == id; });
}

int TransferEngine::AddWaitWork(std::function<bool()> work) {
    const int id = nextWorkId_++;
    waitWork_.emplace_back(id, std::move(work));
    return id;
}

void TransferEngine::RemoveWaitWork(int id) {
    std::erase_if(waitWork_, [id](const auto& w) { return w.first == id; });
}

}  // namespace Packages::Net
