#include "Engine/CallbackGuard.h"

#include <exception>

#include "Engine/Log.h"
#include "Runtime/Exceptions.h"

namespace Engine::detail {

void Guarded(const std::function<void()>& call) {
    try {
        call();
    } catch (...) {
        Log::Error(Runtime::ErrorText(std::current_exception()));
    }
}

}  // namespace Engine::detail
