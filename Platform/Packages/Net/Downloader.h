#pragma once
// The file downloader: fetches a list of files to their places, a few at once, each written
// under a temporary name, checked (size, CRC-32, SHA-256) and only then renamed into place.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Packages::Net {

// One file to fetch.
struct DownloadFile {
    std::string name;         // shown to the handlers
    std::string mainUrl;
    std::string fallbackUrl;  // used on every second attempt; empty: the main address again
    std::filesystem::path destination;
    std::int64_t size = 0;
    std::string crc32;        // CRC-32 text (see FileCheck.h)
    std::string sha256;       // SHA-256 text
};

struct DownloaderSettings {
    int maxConcurrent = 10;       // files fetched at once (at least 1)
    int retries = 3;              // further attempts of a failed file, each from scratch
    double timeoutSeconds = 60;   // an attempt fails after this many seconds of the engine's clock without data
    // Seconds of the engine's clock between a failed attempt and the next: this before the first
    // retry, doubled before each further one (at most 30 s), each lengthened by up to a quarter
    // at random so that many clients do not come back at once. 0 retries at once.
    double retryWaitSeconds = 0.5;
};

// Downloads its files once begun. Handlers run in the frame (the transfer engine's Poll), never
// within a network wait: file start (once per file), progress (after any change; done bytes
// include the parts of files still running and drop back when an attempt fails), error (the
// file that failed after its last attempt) and end (once, with the success flag). The first
// failed file stops the rest; files finished before it stay in place and verified.
// Move-only; destroying it stops every transfer and removes its temporary files.
// An operation: IsDone, IsSucceeded, Error.
class [[nodiscard]] Downloader {
public:
    using FileStartHandler = std::function<void(const std::string& fileName, std::int64_t sizeBytes)>;
    using ProgressHandler = std::function<void(int totalDownloadCount, int currentDownloadCount,
                                               std::int64_t totalDownloadBytes, std::int64_t currentDownloadBytes)>;
    using EndHandler = std::function<void(bool succeeded)>;
    using ErrorHandler = std::function<void(const std::string& fileName, const std::string& error)>;

    explicit Downloader(std::vector<DownloadFile> files, DownloaderSettings settings = {});
    ~Downloader();
    Downloader(Downloader&&) noexcept;
    Downloader& operator=(Downloader&&) noexcept;
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // The number of files and their bytes in the list.
    int TotalDownloadCount() const;
    std::int64_t TotalDownloadBytes() const;
    // Files finished (verified and in place), and bytes so far (finished files and running parts).
    int CurrentDownloadCount() const;
    std::int64_t CurrentDownloadBytes() const;

    // The four handler slots; set them before Begin to hear every report.
    void SetFileStartHandler(FileStartHandler handler);
    void SetProgressHandler(ProgressHandler handler);
    void SetEndHandler(EndHandler handler);
    void SetErrorHandler(ErrorHandler handler);

    // Starts the downloads. An empty list, or a list with a bad entry (no check, a destination
    // twice), ends here at once: succeeded, or failed with the entry's error. A second call, or a
    // call on a moved-from downloader, raises PackageException (an InvalidOperationException).
    void Begin();

    bool IsDone() const;
    bool IsSucceeded() const;
    // "<file name>: <reason>" of the file that failed; empty otherwise.
    std::string Error() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace Packages::Net
