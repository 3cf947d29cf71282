#pragma once
// Audio assets: clips (read from RIFF WAVE files) and mixers with groups and exposed parameters.
//
// Mixer file (JSON):
//   {"groups": ["Master", "Master/Sound", "Master/Music"],
//    "parameters": {"Sound": 0, "bgm": 0}}
// Group paths are unique, made of non-empty names joined by "/"; parameters are exposed floats
// (decibels) with their starting values.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Content/Asset.h"

namespace Engine {

// An audio clip: interleaved samples in [-1, 1] with their channel count and rate.
class SoundClip final : public Asset {
public:
    // A clip over interleaved samples; raises an argument error when the counts do not fit.
    SoundClip(std::string name, int channels, int frequency, std::vector<float> samples);
    // Reads 8-, 16-, 24- or 32-bit PCM or 32-bit float WAVE bytes; raises Runtime::FormatException otherwise.
    static std::shared_ptr<SoundClip> FromWave(std::string name, std::span<const std::uint8_t> bytes);

    int Channels() const { return channels_; }
    // Samples per second of one channel.
    int Frequency() const { return frequency_; }
    // Samples per channel.
    int Samples() const { return static_cast<int>(samples_.size() / static_cast<std::size_t>(channels_)); }
    // Length in seconds.
    float Length() const { return static_cast<float>(Samples()) / static_cast<float>(frequency_); }
    // The interleaved samples.
    const std::vector<float>& SampleData() const { return samples_; }

private:
    int channels_;
    int frequency_;
    std::vector<float> samples_;
};

class Mixer;

// One group of a mixer, known by its path ("Master/Sound"); its name is the last part of the path.
class MixerGroup final : public Object {
public:
    MixerGroup(std::string path, std::weak_ptr<Mixer> owner);
    const std::string& Path() const { return path_; }
    // The mixer the group belongs to; empty once it is unloaded.
    Handle<Mixer> Owner() const;

private:
    std::string path_;
    std::weak_ptr<Mixer> owner_;
};

// An audio mixer: groups found by path and exposed float parameters set and read by name.
class Mixer final : public Asset {
    struct Key {
        explicit Key() = default;
    };

public:
    Mixer(Key, std::string name);
    // A mixer with these groups and parameters; raises an argument error for an empty or repeated path.
    static std::shared_ptr<Mixer> Create(std::string name, const std::vector<std::string>& groupPaths,
                                         const std::vector<std::pair<std::string, float>>& parameters);
    // Reads a mixer file; raises Runtime::FormatException for anything malformed.
    static std::shared_ptr<Mixer> FromJson(std::string name, std::string_view json);

    // The groups whose path is `subPath` or lies below it, in stored order. A sub-path that ends
    // in "/" ("Master/") matches only the groups below that group; an empty one matches all.
    std::vector<Handle<MixerGroup>> FindGroups(std::string_view subPath) const;
    std::vector<Handle<MixerGroup>> Groups() const;
    // Sets an exposed parameter; false, and nothing changes, when the mixer exposes none of that name.
    bool SetParameter(std::string_view name, float value);
    // Reads an exposed parameter into `value`; false when the mixer exposes none of that name.
    bool TryGetParameter(std::string_view name, float& value) const;
    std::vector<std::string> ParameterNames() const;

    bool PartsInUse() const override;

protected:
    void OnEngineDestroy() override;

private:
    std::vector<std::shared_ptr<MixerGroup>> groups_;
    std::vector<std::pair<std::string, float>> parameters_;
};

}  // namespace Engine
