#pragma once
// The bundle read stream: a file stream over a scrambled bundle file that descrambles every byte
// it reads. A scrambled file is the bundle with every byte XOR KEY, no header, exactly as long as
// the bundle, so seeking, the position and the length are the file stream's own and only Read
// changes. InitializeNode::BundleStream is another name of this class.
#include <cstdint>
#include <span>
#include <string>

#include "Runtime/Stream.h"

#ifndef EK_CONTENT_KEY
#error "EK_CONTENT_KEY must be defined by the build (the top-level EK_CONTENT_KEY cache variable)"
#endif

class BundleStream : public Runtime::FileStream {
public:
    // The scrambling key of the bundle files: the one the content build scrambled them with.
    static constexpr std::uint8_t KEY = EK_CONTENT_KEY;
    static_assert(EK_CONTENT_KEY >= 1 && EK_CONTENT_KEY <= 255, "the scrambling key is a byte from 1 to 255");

    // Opens `path` as the file stream's four-argument constructor does (and raises what it raises).
    BundleStream(const std::string& path, Runtime::FileMode mode, Runtime::FileAccess access, Runtime::FileShare share);
    // Opens `path` with the file stream's default access and sharing for `mode`.
    BundleStream(const std::string& path, Runtime::FileMode mode);

    // Makes exactly one read of the file stream (at most `count` bytes into array[offset]
    // onwards) and XORs with KEY only the n bytes it delivered; returns n, 0 at the end of the
    // file. A bad (array, offset, count) raises the file stream's argument error before anything
    // is read or changed.
    int Read(std::span<std::uint8_t> array, int offset, int count) override;
};
