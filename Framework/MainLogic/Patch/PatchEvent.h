#pragma once
// The update flow's progress messages, for the game's user interface. The flow itself sends
// PatchStateChange (on entering the initialise, version and manifest steps) and InitializeFailed;
// the other builders are there for the game's code.
#include <cstdint>
#include <string>

#include "Framework/Event/IEventMessage.h"

// Holder of the progress messages; never instantiated by the flow.
class PatchEvent {
public:
    PatchEvent() = default;

    // The package initialisation failed.
    class InitializeFailed : public EkFrameWork::Event::IEventMessage {
    public:
        static void SendEventMessage();
    };

    // The flow entered a step; `tips` names it.
    class PatchStateChange : public EkFrameWork::Event::IEventMessage {
    public:
        std::string tips;
        static void SendEventMessage(std::string tips);
    };

    // Files to download were found.
    class FindUpdateFiles : public EkFrameWork::Event::IEventMessage {
    public:
        std::int32_t totalCount = 0;
        std::int64_t totalSizeBytes = 0;
        static void SendEventMessage(std::int32_t count, std::int64_t sizeBytes);
    };

    // Download progress. The builder's last parameter is 32-bit and is widened, sign kept.
    class DownloadProgressUpdate : public EkFrameWork::Event::IEventMessage {
    public:
        std::int32_t totalDownloadCount = 0;
        std::int32_t currenDownloadCount = 0;
        std::int64_t totalDownloadSizeBytes = 0;
        std::int64_t currenDownloadSizeBytes = 0;
        static void SendEventMessage(std::int32_t totalDownloadCount, std::int32_t currentDownloadCount,
                                     std::int64_t totalDownloadSizeBytes, std::int32_t currentDownloadSizeBytes);
    };

    // The version request failed.
    class PackageVerisonUpdateFailed : public EkFrameWork::Event::IEventMessage {
    public:
        static void SendEventMessage();
    };

    // The manifest update failed.
    class PatchManifestUpdateFailed : public EkFrameWork::Event::IEventMessage {
    public:
        static void SendEventMessage();
    };

    // A file failed to download.
    class WebFileDownloadFailed : public EkFrameWork::Event::IEventMessage {
    public:
        std::string fileName;
        std::string error;
        static void SendEventMessage(std::string fileName, std::string error);
    };
};
