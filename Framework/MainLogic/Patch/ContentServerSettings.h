#pragma once
// Where the content server is: its host and the bucket that holds this game's content.
// Both are fixed when the system is built (the CMake cache variables EK_CONTENT_HOST and
// EK_CONTENT_BUCKET); the player and tests may replace them for a run, before the update flow
// starts. The scheme is always https and the server's certificate is always verified.
#include <string>

class ContentServerSettings {
public:
    ContentServerSettings() = delete;

    // The host, with an optional ":port" ("cdn.example.com", "127.0.0.1:8443").
    static const std::string& Host();
    // The bucket identifier: 36 characters, 8-4-4-4-12 lower-case hexadecimal digits.
    static const std::string& Bucket();

    // Replaces the host for this run. Raises Runtime::ArgumentException for an empty host or one
    // that holds anything but a host name or address and a port (no scheme, path or spaces).
    static void SetHost(std::string host);
    // Replaces the bucket for this run. Raises Runtime::ArgumentException unless IsBucketId(bucket).
    static void SetBucket(std::string bucket);
    // Back to the values the system was built with.
    static void Reset();

    static bool IsBucketId(const std::string& text);
    static bool IsHost(const std::string& text);

    // "https://" + host + "/client_api/v1/buckets/" + bucket + "/content", from the current values.
    static std::string BaseAddress();
};
