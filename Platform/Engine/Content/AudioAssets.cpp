#include "Engine/Content/AudioAssets.h"

#include <cmath>
#include <cstring>
#include <set>

#include "Engine/Content/FieldsJson.h"
#include "Runtime/Exceptions.h"

namespace Engine {

// ---- SoundClip ----

SoundClip::SoundClip(std::string name, int channels, int frequency, std::vector<float> samples)
    : Asset(std::move(name)), channels_(channels), frequency_(frequency), samples_(std::move(samples)) {
    if (channels < 1 || channels > 32) throw Runtime::ArgumentOutOfRangeException("A clip has 1 to 32 channels.");
    if (frequency < 1) throw Runtime::ArgumentOutOfRangeException("A clip's frequency must be positive.");
    if (samples_.size() % static_cast<std::size_t>(channels) != 0) {
        throw Runtime::ArgumentException("The sample count is not a multiple of the channel count.");
    }
}

namespace {

std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

[[noreturn]] void BadWave(const std::string& name, const std::string& why) {
    throw Runtime::FormatException("Audio clip '" + name + "' is not a readable WAVE file: " + why + ".");
}

}  // namespace

std::shared_ptr<SoundClip> SoundClip::FromWave(std::string name, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    const std::size_t size = bytes.size();
    if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) BadWave(name, "no RIFF WAVE header");
    int format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    const std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    std::size_t at = 12;
    while (at + 8 <= size) {
        const std::uint8_t* chunk = p + at;
        const std::uint32_t length = U32(chunk + 4);
        if (length > size - at - 8) BadWave(name, "a chunk runs past the end of the file");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) BadWave(name, "the format chunk is too short");
            format = U16(chunk + 8);
            channels = U16(chunk + 10);
            rate = U32(chunk + 12);
            bits = U16(chunk + 22);
            if (format == 0xFFFE && length >= 40) format = U16(chunk + 32);  // extensible: the sub-format's first word
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataSize = length;
        }
        at += 8 + length + (length & 1u);
    }
    if (channels == 0) BadWave(name, "no format chunk");
    if (data == nullptr) BadWave(name, "no data chunk");
    if (channels > 32) BadWave(name, "more than 32 channels");
    if (rate == 0 || rate > 1'000'000) BadWave(name, "an unusable sample rate");
    const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool isFloat = format == 3 && bits == 32;
    if (!pcm && !isFloat) BadWave(name, "only PCM and 32-bit float samples are read");
    const std::size_t width = static_cast<std::size_t>(bits / 8);
    const std::size_t frame = width * static_cast<std::size_t>(channels);
    const std::size_t frames = dataSize / frame;
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::uint8_t* s = data + i * width;
        float v = 0;
        if (isFloat) {
            std::uint32_t raw = U32(s);
            std::memcpy(&v, &raw, 4);
            if (!std::isfinite(v)) v = 0;
        } else if (bits == 8) {
            v = (static_cast<float>(s[0]) - 128.0f) / 128.0f;
        } else if (bits == 16) {
            v = static_cast<float>(static_cast<std::int16_t>(U16(s))) / 32768.0f;
        } else if (bits == 24) {
            std::int32_t x = static_cast<std::int32_t>(static_cast<std::uint32_t>(s[0]) << 8 | static_cast<std::uint32_t>(s[1]) << 16 |
                                                       static_cast<std::uint32_t>(s[2]) << 24);
            v = static_cast<float>(x >> 8) / 8388608.0f;
        } else {
            v = static_cast<float>(static_cast<double>(static_cast<std::int32_t>(U32(s))) / 2147483648.0);
        }
        samples[i] = v;
    }
    return std::make_shared<SoundClip>(std::move(name), channels, static_cast<int>(rate), std::move(samples));
}

// ---- MixerGroup ----

MixerGroup::MixerGroup(std::string path, std::weak_ptr<Mixer> owner) : Object(""), path_(std::move(path)), owner_(std::move(owner)) {
    const auto slash = path_.rfind('/');
    SetName(slash == std::string::npos ? path_ : path_.substr(slash + 1));
}

Handle<Mixer> MixerGroup::Owner() const {
    auto owner = owner_.lock();
    if (!owner || owner->IsDestroyed()) return {};
    return Handle<Mixer>(std::move(owner));
}

// ---- Mixer ----

Mixer::Mixer(Key, std::string name) : Asset(std::move(name)) {}

std::shared_ptr<Mixer> Mixer::Create(std::string name, const std::vector<std::string>& groupPaths,
                                     const std::vector<std::pair<std::string, float>>& parameters) {
    auto mixer = std::make_shared<Mixer>(Key{}, std::move(name));
    std::set<std::string> seen;
    for (const auto& path : groupPaths) {
        if (path.empty() || path.front() == '/' || path.back() == '/' || path.find("//") != std::string::npos) {
            throw Runtime::ArgumentException("Mixer group path '" + path + "' is not a path of names joined by '/'.");
        }
        if (!seen.insert(path).second) throw Runtime::ArgumentException("Mixer group path '" + path + "' appears twice.");
        mixer->groups_.push_back(std::make_shared<MixerGroup>(path, mixer));
    }
    std::set<std::string> names;
    for (const auto& [param, value] : parameters) {
        if (param.empty()) throw Runtime::ArgumentException("A mixer parameter needs a name.");
        if (!names.insert(param).second) throw Runtime::ArgumentException("Mixer parameter '" + param + "' appears twice.");
        mixer->parameters_.emplace_back(param, value);
    }
    return mixer;
}

std::shared_ptr<Mixer> Mixer::FromJson(std::string name, std::string_view text) {
    const std::string what = "Mixer '" + name + "'";
    auto json = ParseJson(text, what);
    if (!json.is_object()) throw Runtime::FormatException(what + " is not a JSON object.");
    std::vector<std::string> groups;
    std::vector<std::pair<std::string, float>> parameters;
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.key() == "groups") {
            if (!it->is_array()) throw Runtime::FormatException(what + ": 'groups' is not a list.");
            for (const auto& g : *it) {
                if (!g.is_string()) throw Runtime::FormatException(what + ": a group path is not a text.");
                groups.push_back(g.get<std::string>());
            }
        } else if (it.key() == "parameters") {
            if (!it->is_object()) throw Runtime::FormatException(what + ": 'parameters' is not an object.");
            for (auto p = it->begin(); p != it->end(); ++p) {
                if (!p->is_number() || !std::isfinite(p->get<double>())) {
                    throw Runtime::FormatException(what + ": parameter '" + p.key() + "' is not a finite number.");
                }
                parameters.emplace_back(p.key(), p->get<float>());
            }
        } else {
            throw Runtime::FormatException(what + " has an unknown key '" + it.key() + "'.");
        }
    }
    try {
        return Create(std::move(name), groups, parameters);
    } catch (const Runtime::ArgumentException& e) {
        throw Runtime::FormatException(what + ": " + e.Message());
    }
}

std::vector<Handle<MixerGroup>> Mixer::FindGroups(std::string_view subPath) const {
    std::vector<Handle<MixerGroup>> out;
    for (const auto& g : groups_) {
        const std::string& path = g->Path();
        bool match;
        if (subPath.empty()) {
            match = true;
        } else if (subPath.back() == '/') {
            match = path.size() > subPath.size() && path.compare(0, subPath.size(), subPath) == 0;
        } else {
            match = path == subPath ||
                    (path.size() > subPath.size() && path.compare(0, subPath.size(), subPath) == 0 && path[subPath.size()] == '/');
        }
        if (match && g->IsAlive()) out.emplace_back(g);
    }
    return out;
}

std::vector<Handle<MixerGroup>> Mixer::Groups() const { return FindGroups(""); }

bool Mixer::SetParameter(std::string_view name, float value) {
    for (auto& [param, current] : parameters_) {
        if (param == name) {
            current = value;
            return true;
        }
    }
    return false;
}

bool Mixer::TryGetParameter(std::string_view name, float& value) const {
    for (const auto& [param, current] : parameters_) {
        if (param == name) {
            value = current;
            return true;
        }
    }
    return false;
}

std::vector<std::string> Mixer::ParameterNames() const {
    std::vector<std::string> out;
    for (const auto& [param, _] : parameters_) out.push_back(param);
    return out;
}

bool Mixer::PartsInUse() const {
    for (const auto& g : groups_)
        if (g.use_count() > 1) return true;
    return false;
}

void Mixer::OnEngineDestroy() {
    for (auto& g : groups_) DestroyNow(g);
}

}  // namespace Engine
