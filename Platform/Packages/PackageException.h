#pragma once
// The package manager's own error, raised for misuse (a package name already registered, a load
// from a package that is not initialised, the editor-simulation build step without an editor).
#include "Runtime/Exceptions.h"

namespace Packages {

class PackageException : public Runtime::Exception {
public:
    using Runtime::Exception::Exception;
};

}  // namespace Packages
