/*
 * Collects named assets in memory and turns them into the bytes of one bundle. Add checks the name
 * and the entry count before storing, so Build can narrow both to 32 bits without loss. Build
 * leaves the entries unchanged: it makes the table first, as the header holds its size, then joins
 * header, table and data.
 */
#include "Engine/Content/BundleFormat.h"

#include <algorithm>
#include <cstring>

#include "Engine/Content/Crc32.h"
#include "Runtime/Exceptions.h"

namespace Engine {

namespace {
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // The lowest byte goes first on any host: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
}  // namespace

void BundleWriter::Add(const std::string& name, AssetKind kind, std::vector<std::uint8_t> bytes) {
    if (name.empty() || name.size() > BundleFormat::MaxNameLength) {
        throw Runtime::ArgumentException("An asset name in a bundle must have 1 to " + std::to_string(BundleFormat::MaxNameLength) + " bytes.");
    }
    for (const auto& e : entries_)
        if (e.name == name) throw Runtime::ArgumentException("The bundle already holds an asset named '" + name + "'.");
    if (entries_.size() >= BundleFormat::MaxEntries) throw Runtime::ArgumentException("A bundle holds at most " + std::to_string(BundleFormat::MaxEntries) + " assets.");
    entries_.push_back({name, kind, std::move(bytes)});
}

std::vector<std::uint8_t> BundleWriter::Build() const {
    std::vector<const Entry*> sorted;
    for (const auto& e : entries_) sorted.push_back(&e);
    // Names are unique, so the order of the Add calls has no effect on the result.
    std::sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) { return a->name < b->name; });

    std::vector<std::uint8_t> toc;
    std::uint64_t offset = 0;
    for (const Entry* e : sorted) {
        Put32(toc, static_cast<std::uint32_t>(e->name.size()));
        toc.insert(toc.end(), e->name.begin(), e->name.end());
        toc.push_back(static_cast<std::uint8_t>(e->kind));
        // Offsets count from the start of the data, not of the file: sizes 10, 0 and 5 give
        // offsets 0, 10 and 10.
        Put64(toc, offset);
        Put64(toc, e->bytes.size());
        Put32(toc, Crc32(e->bytes));
        offset += e->bytes.size();
    }
    std::vector<std::uint8_t> out;
    out.reserve(BundleFormat::HeaderSize + toc.size() + offset);
    // Leaves out the array's closing zero byte.
    out.insert(out.end(), BundleFormat::Magic, BundleFormat::Magic + 8);
    Put32(out, BundleFormat::Version);
    Put32(out, static_cast<std::uint32_t>(sorted.size()));
    Put64(out, toc.size());
    Put64(out, offset);
    Put64(out, 0);
    out.insert(out.end(), toc.begin(), toc.end());
    for (const Entry* e : sorted) out.insert(out.end(), e->bytes.begin(), e->bytes.end());
    return out;
}

}  // namespace Engine
