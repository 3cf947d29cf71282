#pragma once
// The downloader of a package: the bundle files of its active manifest that the device lacks
// (neither in the cache and passing their checks, nor built into the app), fetched from the
// content server into the package's cache, a few at once, each retried from scratch.
//
//   auto downloader = package->CreateDownloader(10, 3, 60);
//   if (downloader.TotalDownloadCount() > 0) {
//       downloader.SetProgressHandler(...);   // the handlers first, to hear every report
//       downloader.BeginDownload();
//       ... once downloader.IsDone(): downloader.IsSucceeded(), downloader.Error()
//   }
//
// The list is drawn up when the downloader is made. The handlers run in the frame's package
// step: file start (name, size), progress (total and done files, total and done bytes; done
// bytes include the parts of files under way), error (the file that failed after its last
// attempt, and why), end (once, with the success flag; the downloader is done right after).
// The first file that fails for good stops the rest; the files finished before it stay cached.
// An operation (Operation.h): Status None until begun; Progress is the fraction of bytes done.
// Copies share one download; a begun download runs to its end even when every copy is gone.
#include <cstdint>
#include <string>

#include "Packages/Net/Downloader.h"
#include "Packages/Operation.h"

namespace Packages {

class [[nodiscard]] PackageDownloader : public Operation {
public:
    using FileStartHandler = Net::Downloader::FileStartHandler;
    using ProgressHandler = Net::Downloader::ProgressHandler;
    using EndHandler = Net::Downloader::EndHandler;
    using ErrorHandler = Net::Downloader::ErrorHandler;

    PackageDownloader() = default;
    explicit PackageDownloader(std::shared_ptr<detail::OperationState> state) : Operation(std::move(state)) {}

    // The files to download and their bytes.
    int TotalDownloadCount() const;
    std::int64_t TotalDownloadBytes() const;
    // The files finished (checked and in the cache) and the bytes so far.
    int CurrentDownloadCount() const;
    std::int64_t CurrentDownloadBytes() const;

    void SetFileStartHandler(FileStartHandler handler) const;
    void SetProgressHandler(ProgressHandler handler) const;
    void SetEndHandler(EndHandler handler) const;
    void SetErrorHandler(ErrorHandler handler) const;

    // Starts the download. An empty list succeeds at once; bad settings (no file at once,
    // negative retries, a time-out that is not positive) fail at once. A second call, or a call on an
    // empty downloader, raises PackageException (an InvalidOperationException).
    void BeginDownload() const;
};

}  // namespace Packages
