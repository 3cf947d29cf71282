#pragma once
// Caps how large a file of this process may grow while it is in force, so that a write beyond
// the cap fails with an error (SIGXFSZ is ignored, so it does not end the process). Lifted by
// Lift() or when it goes out of scope.
#include <sys/resource.h>

#include <csignal>

namespace EkTest {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &old_) != 0) return;
        rlimit capped = old_;
        capped.rlim_cur = bytes;
        applied_ = setrlimit(RLIMIT_FSIZE, &capped) == 0;
    }
    ~FileSizeLimit() { Lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Applied() const { return applied_; }
    void Lift() {
        if (applied_) setrlimit(RLIMIT_FSIZE, &old_);
        applied_ = false;
    }

private:
    rlimit old_{};
    bool applied_ = false;
};

}  // namespace EkTest
