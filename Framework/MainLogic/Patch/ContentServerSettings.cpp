/*
 * Keeps the content host and bucket as process-wide strings and builds the content address from
 * them. The setters check a value before assigning it, so a rejected one leaves the former in
 * force. Host and Bucket return references to the shared strings, so a later set or reset shows
 * through a reference already held.
 */
#include "Framework/MainLogic/Patch/ContentServerSettings.h"

#include <cctype>

#include "Runtime/Exceptions.h"

#ifndef EK_CONTENT_HOST
#error "EK_CONTENT_HOST must be defined by the build"
#endif
#ifndef EK_CONTENT_BUCKET
#error "EK_CONTENT_BUCKET must be defined by the build"
#endif

namespace {

// The local static is built on the first call, so code that runs during static initialisation can
// use it too.
std::string& CurrentHost() {
    static std::string host = EK_CONTENT_HOST;
    return host;
}

std::string& CurrentBucket() {
    static std::string bucket = EK_CONTENT_BUCKET;
    return bucket;
}

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

const std::string& ContentServerSettings::Host() { return CurrentHost(); }

const std::string& ContentServerSettings::Bucket() { return CurrentBucket(); }

// The 32 digits and 4 hyphens make 36 characters; upper-case digits are refused.
bool ContentServerSettings::IsBucketId(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphenAt = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenAt ? text[i] != '-' : !IsLowerHex(text[i])) return false;
    }
    return true;
}

bool ContentServerSettings::IsHost(const std::string& text) {
    // A host name or address with an optional port; anything else (a scheme, a path, a query,
    // credentials) would change what the address points at.
    if (text.empty() || text.size() > 253 + 6) return false;
    // Splits at the last colon. With "a:b:80" the name is "a:b", whose own colon fails the
    // character test below, so IPv6 literals are refused as well.
    const auto colon = text.rfind(':');
    const std::string name = colon == std::string::npos ? text : text.substr(0, colon);
    if (name.empty()) return false;
    for (char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) return false;
    }
    if (colon != std::string::npos) {
        const std::string port = text.substr(colon + 1);
        // Keeps std::stoi from raising: the text is not empty, and five digits give at most 99999,
        // which fits an int. The range test then refuses 0 and 65536.
        if (port.empty() || port.size() > 5) return false;
        for (char c : port) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        }
        if (std::stoi(port) < 1 || std::stoi(port) > 65535) return false;
    }
    return true;
}

void ContentServerSettings::SetHost(std::string host) {
    if (!IsHost(host)) throw Runtime::ArgumentException("not a content host (a host name or address, with an optional port): " + host);
    CurrentHost() = std::move(host);
}

void ContentServerSettings::SetBucket(std::string bucket) {
    if (!IsBucketId(bucket)) throw Runtime::ArgumentException("not a bucket identifier (36 characters, lower-case UUID form): " + bucket);
    CurrentBucket() = std::move(bucket);
}

void ContentServerSettings::Reset() {
    CurrentHost() = EK_CONTENT_HOST;
    CurrentBucket() = EK_CONTENT_BUCKET;
}

// Joined anew on each call, so an address obtained earlier keeps its old host and bucket.
std::string ContentServerSettings::BaseAddress() {
    return "https://" + CurrentHost() + "/client_api/v1/buckets/" + CurrentBucket() + "/content";
}
