#pragma once
// The package manager's own error, raised for every misuse of it: a package name already
// registered, a load from a package that is not initialised, the editor-simulation build step
// without an editor, a downloader begun twice. It is an InvalidOperationException, so a caller
// that catches either type catches it.
#include "Runtime/Exceptions.h"

namespace Packages {

class PackageException : public Runtime::InvalidOperationException {
public:
    using Runtime::InvalidOperationException::InvalidOperationException;
};

}  // namespace Packages
