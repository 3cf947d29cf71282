#pragma once
// The user's requests back to the update flow. PatchManager acts on UserTryInitializeAgain (the
// flow goes back to its initialise step) and listens to UserDownLoadWebFilesBegin without acting;
// nothing acts on the other three.
#include "Framework/Event/IEventMessage.h"

// Holder of the user messages; never instantiated by the flow.
class UserEventDefine {
public:
    UserEventDefine() = default;

    class UserTryInitializeAgain : public EkFrameWork::Event::IEventMessage {
    public:
        static void SendEventMessage();
    };

    class UserDownLoadWebFilesBegin : public EkFrameWork::Event::IEventMessage {
    public:
        static void SendEventMessage();
    };

    class UserTryUpdatePackageVersionAgain : public EkFrameWork::Event::IEventMessage {
    public:
        static void SendEventMessage();
    };

    class UserTryUpdatePatchManifestAgain : public EkFrameWork::Event::IEventMessage {
    public:
        static void SendEventMessage();
    };

    class UserTryDownloadWebFilesAgain : public EkFrameWork::Event::IEventMessage {
    public:
        static void SendEventMessage();
    };
};
