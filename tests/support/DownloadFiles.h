#pragma once
// What a download leaves in a folder before its rename: hidden ".<name>.part" files.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace EkTest {

// The names of the files of `folder` that start with "." and end with ".part".
inline std::vector<std::string> Temporaries(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.front() == '.' && name.ends_with(".part")) out.push_back(name);
    }
    return out;
}

}  // namespace EkTest
