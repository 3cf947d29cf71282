#include "Runtime/StreamMapping.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>

namespace Runtime::detail {

constinit thread_local GuardedCopy* activeCopy __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {

// Whatever handled SIGBUS before the handler below was installed: bus errors that are not a
// guarded copy's go on to it.
struct sigaction previousAction {};
std::size_t pageSize = 4096;

void PassOn(int signal, siginfo_t* info, void* context) {
    if ((previousAction.sa_flags & SA_SIGINFO) != 0) {
        if (previousAction.sa_sigaction != nullptr) {
            previousAction.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
        return;
    }
    // The default action: the bus error ends the process, as it would have without this handler.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
    raise(SIGBUS);
}

// A bus error inside a guarded copy means a page of its mapping lies past the file's end now.
// Anonymous zero pages put over the rest of the mapping let the interrupted copy run to its end;
// the copy then sees the mark and reports the file cut short. The raw system call keeps this
// clear of anything that intercepts mmap.
void OnBusError(int signal, siginfo_t* info, void* context) {
    GuardedCopy* copy = activeCopy;
    auto* address = static_cast<std::uint8_t*>(info->si_addr);
    if (copy != nullptr && address >= copy->mapBegin && address < copy->mapEnd) {
        const int savedErrno = errno;
        auto* page = reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(address) & ~(pageSize - 1));
        const long placed = ::syscall(SYS_mmap, page, static_cast<std::size_t>(copy->mapEnd - page), PROT_READ,
                                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0L);
        errno = savedErrno;
        if (placed != -1) {
            copy->faulted = 1;
            return;
        }
    }
    PassOn(signal, info, context);
}

void InstallBusErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        if (size > 0) pageSize = static_cast<std::size_t>(size);
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previousAction);
    });
}

}  // namespace

std::unique_ptr<ReadMapping> ReadMapping::Map(int fd, std::int64_t length) {
    if (length <= 0 || static_cast<std::uint64_t>(length) > std::numeric_limits<std::size_t>::max() / 2) return nullptr;
    // The handler is in place before the first page of any mapping can be touched.
    InstallBusErrorHandler();
    const std::size_t bytes = (static_cast<std::size_t>(length) + pageSize - 1) & ~(pageSize - 1);
    void* base = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) return nullptr;
    return std::unique_ptr<ReadMapping>(new ReadMapping(static_cast<std::uint8_t*>(base), length, bytes));
}

ReadMapping::~ReadMapping() { ::munmap(base_, mappedBytes_); }

}  // namespace Runtime::detail
