#pragma once
// The engine log: three levels, any number of sinks (the console, capture in tests).
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(LogLevel level, std::string_view text) = 0;
};

class Log {
public:
    Log() = delete;
    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogLevel level, std::string_view text);
    static void AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(const std::shared_ptr<LogSink>& sink);
    // The console sink (standard error) is on by default.
    static void SetConsoleEnabled(bool enabled);
};

// Writes "[Level] text" lines to standard error.
class ConsoleLogSink final : public LogSink {
public:
    void Write(LogLevel level, std::string_view text) override;
};

// Keeps every line; for tests.
class CaptureLogSink final : public LogSink {
public:
    struct Entry {
        LogLevel level;
        std::string text;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    void Write(LogLevel level, std::string_view text) override;
    std::vector<Entry> Entries() const;
    // The texts of one level, in order.
    std::vector<std::string> Lines(LogLevel level) const;
    std::vector<std::string> AllTexts() const;
    bool Contains(std::string_view text) const;
    int Count(std::string_view text) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// Captures the log for as long as it lives (and keeps the console quiet meanwhile).
class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
    CaptureLogSink& operator*() const { return *sink_; }
    CaptureLogSink* operator->() const { return sink_.get(); }

private:
    std::shared_ptr<CaptureLogSink> sink_;
};

}  // namespace Engine
