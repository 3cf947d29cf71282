/*
 * Sends each log line to every registered sink and, while it is enabled, to the console. One mutex
 * guards the shared sink list and console flag, and it is released before any sink runs. The
 * capture sink has a lock of its own and returns copies, so its lines can be read while other
 * threads log. The scoped capture ties registering such a sink and silencing the console to its
 * own lifetime.
 */
#include "Engine/Log.h"

#include <algorithm>
#include <cstdio>

namespace Engine {

namespace {
struct LogState {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> sinks;
    std::shared_ptr<LogSink> console = std::make_shared<ConsoleLogSink>();
    bool consoleEnabled = true;
};
LogState& L() {
    static LogState state;
    return state;
}
}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "Info";
        case LogLevel::Warning: return "Warning";
        case LogLevel::Error: return "Error";
    }
    // Reached only by a value outside the enumeration.
    return "Info";
}

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

// Works on a copy of the list so that a sink may itself log or change the sinks without
// deadlocking on the mutex. The copied pointers keep a sink alive even if it is removed meanwhile,
// so it may still receive this line.
void Log::Write(LogLevel level, std::string_view text) {
    std::vector<std::shared_ptr<LogSink>> sinks;
    {
        auto& s = L();
        std::lock_guard lock(s.mutex);
        sinks = s.sinks;
        if (s.consoleEnabled) sinks.push_back(s.console);
    }
    for (auto& sink : sinks) sink->Write(level, text);
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
    auto& s = L();
    std::lock_guard lock(s.mutex);
    s.sinks.push_back(std::move(sink));
}

// Drops every entry for this sink, including repeated ones; an unknown sink changes nothing.
void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    auto& s = L();
    std::lock_guard lock(s.mutex);
    std::erase(s.sinks, sink);
}

void Log::SetConsoleEnabled(bool enabled) {
    auto& s = L();
    std::lock_guard lock(s.mutex);
    s.consoleEnabled = enabled;
}

void ConsoleLogSink::Write(LogLevel level, std::string_view text) {
    // The explicit length is needed because a string view need not end in a null character.
    std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(text.size()), text.data());
}

void CaptureLogSink::Write(LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    entries_.push_back({level, std::string(text)});
}

std::vector<CaptureLogSink::Entry> CaptureLogSink::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<std::string> CaptureLogSink::Lines(LogLevel level) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& e : entries_)
        if (e.level == level) out.push_back(e.text);
    return out;
}

std::vector<std::string> CaptureLogSink::AllTexts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& e : entries_) out.push_back(e.text);
    return out;
}

bool CaptureLogSink::Contains(std::string_view text) const { return Count(text) > 0; }

// Counts lines whose whole text is equal: "disk" does not match a line "disk full".
int CaptureLogSink::Count(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.text == text; }));
}

void CaptureLogSink::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

ScopedLogCapture::ScopedLogCapture() : sink_(std::make_shared<CaptureLogSink>()) {
    Log::AddSink(sink_);
    Log::SetConsoleEnabled(false);
}

ScopedLogCapture::~ScopedLogCapture() {
    Log::RemoveSink(sink_);
    Log::SetConsoleEnabled(true);
}

}  // namespace Engine
