// The builders of the update flow's messages: each makes a fresh message, fills its fields in
// parameter order and delivers it at once, so its listeners run before the builder returns.
#include <memory>

#include "Framework/Event/EkEvent.h"
#include "Framework/MainLogic/Patch/PatchEvent.h"
#include "Framework/MainLogic/Patch/UserEventDefine.h"

namespace {

// M is deduced from the pointer, so SendMessage receives a pointer to the concrete message type,
// not to a common base.
template <class M>
void Send(std::shared_ptr<M> message) {
    EkFrameWork::Event::EkEvent::SendMessage(std::move(message));
}

// For messages without fields. No argument mentions M, so each caller has to name it, and M must
// be default-constructible.
template <class M>
void SendEmpty() {
    Send(std::make_shared<M>());
}

}  // namespace

// InitializeNode sends this when the initialisation operation ends without success. An exception
// raised while that operation is being set up leaves the task before the send, so listeners hear
// nothing then.
void PatchEvent::InitializeFailed::SendEventMessage() { SendEmpty<InitializeFailed>(); }

// InitializeNode sends this before it starts its initialisation task, so listeners have already
// handled the new text when that work begins.
void PatchEvent::PatchStateChange::SendEventMessage(std::string tips) {
    auto message = std::make_shared<PatchStateChange>();
    message->tips = std::move(tips);
    Send(std::move(message));
}

// The size is 64-bit, so totals beyond 2 GiB fit.
void PatchEvent::FindUpdateFiles::SendEventMessage(std::int32_t count, std::int64_t sizeBytes) {
    auto message = std::make_shared<FindUpdateFiles>();
    message->totalCount = count;
    message->totalSizeBytes = sizeBytes;
    Send(std::move(message));
}

// Totals come before current values in both pairs. The two counts share a type, so swapping them
// still compiles: (10, 3, 5000, 1200) means 3 of 10 files and 1200 of 5000 bytes.
void PatchEvent::DownloadProgressUpdate::SendEventMessage(std::int32_t totalDownloadCount, std::int32_t currentDownloadCount,
                                                          std::int64_t totalDownloadSizeBytes,
                                                          std::int32_t currentDownloadSizeBytes) {
    auto message = std::make_shared<DownloadProgressUpdate>();
    message->totalDownloadCount = totalDownloadCount;
    message->currenDownloadCount = currentDownloadCount;
    message->totalDownloadSizeBytes = totalDownloadSizeBytes;
    message->currenDownloadSizeBytes = static_cast<std::int64_t>(currentDownloadSizeBytes);
    Send(std::move(message));
}

void PatchEvent::PackageVerisonUpdateFailed::SendEventMessage() { SendEmpty<PackageVerisonUpdateFailed>(); }

void PatchEvent::PatchManifestUpdateFailed::SendEventMessage() { SendEmpty<PatchManifestUpdateFailed>(); }

// File name first, then error; both are strings, so the compiler does not catch a swap.
void PatchEvent::WebFileDownloadFailed::SendEventMessage(std::string fileName, std::string error) {
    auto message = std::make_shared<WebFileDownloadFailed>();
    message->fileName = std::move(fileName);
    message->error = std::move(error);
    Send(std::move(message));
}

// The user requests from here down carry no data: the message type alone tells a listener which
// step is asked for.
void UserEventDefine::UserTryInitializeAgain::SendEventMessage() { SendEmpty<UserTryInitializeAgain>(); }

void UserEventDefine::UserDownLoadWebFilesBegin::SendEventMessage() { SendEmpty<UserDownLoadWebFilesBegin>(); }

void UserEventDefine::UserTryUpdatePackageVersionAgain::SendEventMessage() { SendEmpty<UserTryUpdatePackageVersionAgain>(); }

void UserEventDefine::UserTryUpdatePatchManifestAgain::SendEventMessage() { SendEmpty<UserTryUpdatePatchManifestAgain>(); }

void UserEventDefine::UserTryDownloadWebFilesAgain::SendEventMessage() { SendEmpty<UserTryDownloadWebFilesAgain>(); }
