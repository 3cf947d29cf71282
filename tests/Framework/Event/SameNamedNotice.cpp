/*
 * Defines a Notice in an unnamed namespace, which makes it a type of its own despite the shared
 * name, and hands out its type, a message and its event id through functions.
 */
#include "SameNamedNotice.h"

#include <memory>

#include "Framework/Event/EkEvent.h"

namespace {
struct Notice : EkFrameWork::Event::IEventMessage {};
}  // namespace

namespace EventTest {

Runtime::Type OtherNoticeType() { return Runtime::TypeOf<Notice>(); }
EkFrameWork::Event::EventMessagePtr MakeOtherNotice() { return std::make_shared<Notice>(); }
int OtherNoticeId() { return EkFrameWork::Event::EkEvent::EventIdOf<Notice>(); }

}  // namespace EventTest
