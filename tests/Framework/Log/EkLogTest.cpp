/*
 * Checks that the log wrapper hands text on as it is, without reading braces as format
 * placeholders.
 */
#include <gtest/gtest.h>

#include "Engine/Log.h"
#include "Framework/Log/EkLog.h"

using EkFrameWork::Log::EkLog;
using Engine::LogLevel;

TEST(EkLog, PassesTextUnchangedAtEachLevel) {
    Engine::ScopedLogCapture log;
    const std::string texts[] = {"", "{0} stays {{", "单例系统初始化", "a}b"};
    for (const auto& text : texts) {
        EkLog::Log(text);
        EkLog::Warning(text);
        EkLog::Error(text);
    }
    // Compares level, text, order and number at once: four texts at three levels make twelve
    // entries.
    std::vector<Engine::CaptureLogSink::Entry> expected;
    for (const auto& text : texts) {
        expected.push_back({LogLevel::Info, text});
        expected.push_back({LogLevel::Warning, text});
        expected.push_back({LogLevel::Error, text});
    }
    EXPECT_EQ(log->Entries(), expected);
}
