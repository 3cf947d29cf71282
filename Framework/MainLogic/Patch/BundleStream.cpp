#include "Framework/MainLogic/Patch/BundleStream.h"

#include "Packages/BundleScrambling.h"

BundleStream::BundleStream(const std::string& path, Runtime::FileMode mode, Runtime::FileAccess access, Runtime::FileShare share)
    : Runtime::FileStream(path, mode, access, share) {}

BundleStream::BundleStream(const std::string& path, Runtime::FileMode mode) : Runtime::FileStream(path, mode) {}

int BundleStream::Read(std::span<std::uint8_t> array, int offset, int count) {
    // The file stream checks the arguments before it reads; n bytes from array[offset] are new.
    const int n = Runtime::FileStream::Read(array, offset, count);
    if (n > 0) Packages::XorBytes(array.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(n)), KEY);
    return n;
}
