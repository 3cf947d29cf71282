#pragma once
// A message class named `Notice` in the unnamed namespace of SameNamedNotice.cpp, reached from
// another source file that has a `Notice` of its own.
#include "Framework/Event/IEventMessage.h"
#include "Runtime/Type.h"

namespace EventTest {

// The other file's Notice: its type, a new message of it, and its event id.
Runtime::Type OtherNoticeType();
EkFrameWork::Event::EventMessagePtr MakeOtherNotice();
int OtherNoticeId();

}  // namespace EventTest
