#pragma once
// A process-wide object that is never destroyed, not even by the static destructors at exit.
// For book-keeping that other objects still reach while they are torn down at exit (streams
// closed by a static's destructor, managers kept for the whole process): a function-local static
// would be destroyed first, in whatever order the libraries' destructors happen to run.
#include <new>
#include <utility>

namespace Runtime {

template <class T>
class Immortal {
public:
    template <class... Args>
    explicit Immortal(Args&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;
    // Trivial on purpose: the object lives until the process ends.
    ~Immortal() = default;

    T& Get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace Runtime
