#include <gmock/gmock.h>

#include "NetTest.h"
#include "support/FileSizeLimit.h"
#include "Packages/PackageException.h"

namespace EkTest {
namespace {

using Packages::Net::Downloader;
using Packages::Net::DownloaderSettings;
using Packages::Net::DownloadFile;
using ::testing::HasSubstr;

// Everything the handlers were told.
struct Reports {
    std::vector<std::pair<std::string, std::int64_t>> starts;
    std::vector<std::vector<std::int64_t>> progress;  // total files, done files, total bytes, done bytes
    std::vector<bool> ends;
    std::vector<std::pair<std::string, std::string>> errors;

    void Attach(Downloader& d) {
        d.SetFileStartHandler([this](const std::string& name, std::int64_t size) { starts.emplace_back(name, size); });
        d.SetProgressHandler([this](int totalCount, int doneCount, std::int64_t totalBytes, std::int64_t doneBytes) {
            progress.push_back({totalCount, doneCount, totalBytes, doneBytes});
        });
        d.SetEndHandler([this](bool ok) { ends.push_back(ok); });
        d.SetErrorHandler([this](const std::string& name, const std::string& error) { errors.emplace_back(name, error); });
    }
};

class DownloaderTest : public NetTest {
protected:
    // Three files on the server, and one good file already in the cache that no run may touch.
    void SetUpFiles() {
        Publish("a.bin", 200 * 1024, 1);
        Publish("b.bin", 300 * 1024, 2);
        Publish("c.bin", 100 * 1024, 3);
        keepBytes = RandomBytes(50 * 1024, 4);
        const auto digest = Packages::Net::DigestOf(keepBytes);
        keepCheck = {digest.size, Packages::Net::Crc32Text(digest.crc32), digest.sha256};
        cache->Store("keep.bin", keepBytes);
        ASSERT_TRUE(cache->IsCached("keep.bin", keepCheck));
    }

    std::vector<DownloadFile> Entries(const HttpsServer& server) {
        return {Entry(server, "a.bin"), Entry(server, "b.bin"), Entry(server, "c.bin")};
    }

    // After a failed run: no temporary file is left, every file in place is whole and
    // verified, the failed file does not count as cached, the earlier cache is untouched.
    void ExpectNothingHalfWritten(const std::string& failedFile) {
        EXPECT_THAT(Temporaries(cache->Folder()), ::testing::IsEmpty());
        for (const auto& name : {"a.bin", "b.bin", "c.bin"}) {
            const auto path = cache->PathOf(name);
            if (fs::exists(path)) {
                EXPECT_EQ(ReadAll(path), published.at(name)) << name;
                EXPECT_TRUE(cache->IsCached(name, CheckOf(name))) << name;
            }
        }
        if (!failedFile.empty()) {
            EXPECT_FALSE(cache->IsCached(failedFile, CheckOf(failedFile)));
        }
        EXPECT_EQ(ReadAll(cache->PathOf("keep.bin")), keepBytes);
        EXPECT_TRUE(cache->IsCached("keep.bin", keepCheck));
    }

    // A new run against a healthy server fetches what is missing and completes.
    void ExpectHealthyRunCompletes(HttpsServer& server) {
        server.ClearFaults();
        std::vector<DownloadFile> missing;
        for (auto& entry : Entries(server)) {
            if (!cache->IsCached(entry.name, CheckOf(entry.name))) missing.push_back(entry);
        }
        Downloader again(missing);
        again.Begin();
        ASSERT_TRUE(Pump([&] { return again.IsDone(); }));
        EXPECT_TRUE(again.IsSucceeded()) << again.Error();
        for (const auto& name : {"a.bin", "b.bin", "c.bin"}) {
            EXPECT_TRUE(cache->IsCached(name, CheckOf(name))) << name;
            EXPECT_EQ(ReadAll(cache->PathOf(name)), published.at(name)) << name;
        }
        EXPECT_THAT(Temporaries(cache->Folder()), ::testing::IsEmpty());
        EXPECT_TRUE(cache->IsCached("keep.bin", keepCheck));
    }

    std::string keepBytes;
    Packages::Net::FileCheck keepCheck;
};

TEST_F(DownloaderTest, HealthyRunReportsEachFileAndEndsVerified) {
    SetUpFiles();
    auto& server = StartServer();
    DownloaderSettings settings;
    settings.maxConcurrent = 2;
    Downloader d(Entries(server), settings);
    Reports r;
    r.Attach(d);
    EXPECT_EQ(d.TotalDownloadCount(), 3);
    EXPECT_EQ(d.TotalDownloadBytes(), 600 * 1024);
    d.Begin();
    EXPECT_TRUE(r.starts.empty()) << "handlers run in the frame, not inside Begin";
    Frame();
    EXPECT_EQ(r.starts.size(), 2u) << "only two files run at once";

    ASSERT_TRUE(Pump([&] { return d.IsDone(); }));
    EXPECT_TRUE(d.IsSucceeded()) << d.Error();
    EXPECT_EQ(d.Error(), "");
    EXPECT_EQ(r.starts, (std::vector<std::pair<std::string, std::int64_t>>{
                            {"a.bin", 200 * 1024}, {"b.bin", 300 * 1024}, {"c.bin", 100 * 1024}}));
    ASSERT_FALSE(r.progress.empty());
    EXPECT_EQ(r.progress.back(), (std::vector<std::int64_t>{3, 3, 600 * 1024, 600 * 1024}));
    for (std::size_t i = 1; i < r.progress.size(); ++i) EXPECT_GE(r.progress[i][3], r.progress[i - 1][3]);
    EXPECT_EQ(r.ends, std::vector<bool>{true});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(d.CurrentDownloadCount(), 3);
    EXPECT_EQ(d.CurrentDownloadBytes(), 600 * 1024);
    ExpectNothingHalfWritten("");
    for (const auto& name : {"a.bin", "b.bin", "c.bin"}) EXPECT_TRUE(cache->IsCached(name, CheckOf(name)));
    for (const auto& name : {"a.bin", "b.bin", "c.bin"}) EXPECT_EQ(server.RequestCount(name), 1);
}

// One fault on b.bin; how the run ends, and what the server saw.
struct FaultCase {
    const char* name;
    Fault fault;
    int retries;
    double timeoutSeconds;
    double frameSeconds;
    bool succeeds;
    const char* errorPart;
    int requestsOfFaultyFile;
};

Fault Make(Fault::Kind kind, int times, int status = 500, std::size_t rate = 0) {
    Fault f;
    f.kind = kind;
    f.times = times;
    f.status = status;
    if (rate) f.bytesPerSecond = rate;
    return f;
}

const FaultCase kFaultCases[] = {
    {"NotFound", Make(Fault::Kind::Status, -1, 404), 3, 60, 1.0 / 60, false, "HTTP 404", 4},
    {"ServerErrorTwiceThenFine", Make(Fault::Kind::Status, 2, 500), 3, 60, 1.0 / 60, true, "", 3},
    {"DroppedOnceThenFine", Make(Fault::Kind::Drop, 1), 3, 60, 1.0 / 60, true, "", 2},
    {"DroppedAlways", Make(Fault::Kind::Drop, -1), 2, 60, 1.0 / 60, false, "transfer closed", 3},
    {"WrongBytes", Make(Fault::Kind::WrongBytes, -1), 2, 60, 1.0 / 60, false, "CRC-32 mismatch", 3},
    // Frames of 0.5 s of the engine's clock: a stall passes 60 s after 120 frames, under a second
    // of real time, which still leaves the healthy files' connections time to be made on a slow
    // (sanitizer) build.
    {"StallLongerThanTimeout", Make(Fault::Kind::Stall, -1), 1, 60, 0.5, false, "no data for 60 seconds", 2},
    {"StallOnceThenFine", Make(Fault::Kind::Stall, 1), 1, 60, 0.5, true, "", 2},
    // A slow link keeps making progress: more engine time passes than a whole time-out, in
    // which a silent link would be cut, and it still completes. The server sends a piece every
    // 50 ms of real time for about 3 s; the case holds for real frame lengths from about 0.5 ms
    // to about 20 ms, and a time-out of 100 frames leaves room for the connections to be made,
    // so a loaded machine or a sanitizer build does not upset it.
    {"SlowLinkIsNoStall", Make(Fault::Kind::Slow, -1, 0, 100 * 1024), 0, 5, 0.05, true, "", 1},
    // A byte now and then is never silence, but far below the low-speed limit for a whole time-out.
    {"TrickleIsCut", Make(Fault::Kind::Slow, -1, 0, 20), 1, 60, 0.5, false, "slower than 1024 bytes per second for 60 seconds", 2},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class DownloaderFaultTest : public DownloaderTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DownloaderFaultTest, EndsAsExpectedAndLeavesNothingHalfWritten) {
    const FaultCase& c = GetParam();
    SetUpFiles();
    auto& server = StartServer();
    server.SetFault("b.bin", c.fault);
    DownloaderSettings settings;
    settings.retries = c.retries;
    settings.timeoutSeconds = c.timeoutSeconds;
    Downloader d(Entries(server), settings);
    Reports r;
    r.Attach(d);
    const double start = clock->Seconds();
    d.Begin();
    ASSERT_TRUE(Pump([&] { return d.IsDone(); }, 3000, c.frameSeconds));
    EXPECT_EQ(d.IsSucceeded(), c.succeeds) << d.Error();
    EXPECT_EQ(server.RequestCount("b.bin"), c.requestsOfFaultyFile);
    EXPECT_EQ(r.ends, std::vector<bool>{c.succeeds});
    if (c.succeeds) {
        EXPECT_TRUE(r.errors.empty());
        EXPECT_EQ(r.progress.back(), (std::vector<std::int64_t>{3, 3, 600 * 1024, 600 * 1024}));
        EXPECT_EQ(std::count_if(r.starts.begin(), r.starts.end(), [](auto& s) { return s.first == "b.bin"; }), 1)
            << "a retried file starts once";
        ExpectNothingHalfWritten("");
    } else {
        EXPECT_THAT(d.Error(), HasSubstr(c.errorPart));
        EXPECT_THAT(d.Error(), ::testing::StartsWith("b.bin: "));
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0].first, "b.bin");
        EXPECT_EQ("b.bin: " + r.errors[0].second, d.Error());
        ExpectNothingHalfWritten("b.bin");
    }
    if (c.fault.kind == Fault::Kind::Slow && c.succeeds) {
        EXPECT_GT(clock->Seconds() - start, 1.5 * c.timeoutSeconds);
    }
    ExpectHealthyRunCompletes(server);
}

INSTANTIATE_TEST_SUITE_P(Faults, DownloaderFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Files are checked and committed as soon as their background work is done, also within the
// frame's wait; every report still comes from the frame, for a run that succeeds and for one
// whose file fails its check.
TEST_F(DownloaderTest, ReportsComeFromTheFrameNeverFromTheWait) {
    for (const bool spoiled : {false, true}) {
        SetUpFiles();
        auto& server = StartServer();
        if (spoiled) server.SetFault("b.bin", Make(Fault::Kind::WrongBytes, -1));
        Downloader d(Entries(server), DownloaderSettings{10, 0, 60});
        bool inWait = false;
        int reports = 0;
        auto note = [&] {
            EXPECT_FALSE(inWait) << "a report from within the wait";
            ++reports;
        };
        d.SetFileStartHandler([&](const std::string&, std::int64_t) { note(); });
        d.SetProgressHandler([&](int, int, std::int64_t, std::int64_t) { note(); });
        d.SetErrorHandler([&](const std::string&, const std::string&) { note(); });
        d.SetEndHandler([&](bool) { note(); });
        d.Begin();
        for (int i = 0; i < 3000 && !d.IsDone(); ++i) {
            Frame();
            inWait = true;
            Engine::World::WaitFor(0.005);
            inWait = false;
        }
        ASSERT_TRUE(d.IsDone());
        EXPECT_EQ(d.IsSucceeded(), !spoiled) << d.Error();
        EXPECT_GE(reports, 5);
        if (spoiled) {
            EXPECT_THAT(d.Error(), HasSubstr("CRC-32 mismatch"));
            ExpectNothingHalfWritten("b.bin");
        } else {
            ExpectNothingHalfWritten("");
        }
        servers.clear();
        for (const auto& name : {"a.bin", "b.bin", "c.bin"}) {
            std::error_code ec;
            fs::remove(cache->PathOf(name), ec);
            fs::remove(Packages::Net::VerifiedMarkPathOf(cache->PathOf(name)), ec);
        }
    }
}

// The connection drops mid-file for half a second: the waits between attempts outlast it, so
// the file is fetched and the other files are not cancelled. (A frame here takes at least 5 ms of
// real time for 1/60 s of the engine's clock, so the waits of 0.5, 1 and 2 s of engine time
// last longer than 0.5 s of real time, however fast the machine.)
TEST_F(DownloaderTest, AShortOutageCostsAFewSecondsNotTheDownload) {
    SetUpFiles();
    auto& server = StartServer();
    Fault outage = Make(Fault::Kind::Drop, -1);
    outage.forSeconds = 0.5;
    server.SetFault("b.bin", outage);
    Downloader d(Entries(server));
    d.Begin();
    ASSERT_TRUE(Pump([&] { return d.IsDone(); }));
    EXPECT_TRUE(d.IsSucceeded()) << d.Error();
    EXPECT_GE(server.RequestCount("b.bin"), 2);
    ExpectNothingHalfWritten("");
    for (const auto& name : {"a.bin", "b.bin", "c.bin"}) EXPECT_TRUE(cache->IsCached(name, CheckOf(name))) << name;
}

// The attempts of a failing file are spaced on the engine's clock: 0.5 s, then 1 s, then 2 s,
// each lengthened by at most a quarter for jitter.
TEST_F(DownloaderTest, WaitsBetweenAttemptsGrowOnTheEnginesClock) {
    Publish("r.bin", 4 * 1024, 10);
    auto& server = StartServer();
    server.SetFault("r.bin", Make(Fault::Kind::Status, -1, 503));
    Downloader d({Entry(server, "r.bin")}, DownloaderSettings{1, 3, 60});
    d.Begin();
    const double start = clock->Seconds();
    std::vector<double> seen;  // engine time at which each request had reached the server
    ASSERT_TRUE(Pump(
        [&] {
            while (static_cast<int>(seen.size()) < server.RequestCount("r.bin")) seen.push_back(clock->Seconds() - start);
            return d.IsDone();
        },
        3000, 0.01));
    EXPECT_THAT(d.Error(), HasSubstr("HTTP 503"));
    ASSERT_EQ(seen.size(), 4u);
    const double waits[] = {0.5, 1.0, 2.0};
    for (std::size_t i = 0; i < 3; ++i) {
        const double gap = seen[i + 1] - seen[i];
        EXPECT_GE(gap, waits[i] - 0.05) << "before attempt " << i + 2;
        EXPECT_LE(gap, waits[i] * 1.25 + 1.5) << "before attempt " << i + 2;  // beside the time a request takes
    }
}

TEST_F(DownloaderTest, ServerDownFailsThenANewServerCompletes) {
    SetUpFiles();
    auto& down = StartServer();
    auto entries = Entries(down);
    down.Stop();
    DownloaderSettings settings;
    settings.retries = 1;
    Downloader d(entries, settings);
    d.Begin();
    ASSERT_TRUE(Pump([&] { return d.IsDone(); }));
    EXPECT_FALSE(d.IsSucceeded());
    EXPECT_THAT(d.Error(), HasSubstr("connect"));
    ExpectNothingHalfWritten("a.bin");
    ExpectHealthyRunCompletes(StartServer());
}

TEST_F(DownloaderTest, UntrustedCertificateIsRefused) {
    SetUpFiles();
    const auto stranger = TestCertificate::Make(dir / "certs", "stranger");
    auto& untrusted = StartServer(stranger);
    Downloader d(Entries(untrusted), DownloaderSettings{10, 1, 60});
    d.Begin();
    ASSERT_TRUE(Pump([&] { return d.IsDone(); }));
    EXPECT_FALSE(d.IsSucceeded());
    EXPECT_THAT(d.Error(), HasSubstr("certificate"));
    EXPECT_EQ(untrusted.RequestCount("a.bin") + untrusted.RequestCount("b.bin") + untrusted.RequestCount("c.bin"), 0)
        << "no request reaches a server that failed the check";
    ExpectNothingHalfWritten("a.bin");
    ExpectHealthyRunCompletes(StartServer());
}

TEST_F(DownloaderTest, StallIsCutByEngineTimeNotRealTime) {
    Publish("s.bin", 64 * 1024, 7);
    auto& server = StartServer();
    server.SetFault("s.bin", Make(Fault::Kind::Stall, -1));
    Downloader d({Entry(server, "s.bin")}, DownloaderSettings{1, 0, 60});
    Reports r;
    r.Attach(d);
    d.Begin();
    // Frames without engine time until the first half has arrived.
    ASSERT_TRUE(Pump([&] { return !r.progress.empty() && r.progress.back()[3] == 32 * 1024; }, 3000, 0.0));
    Frame(59.0);
    Engine::World::WaitFor(0.005);
    EXPECT_FALSE(d.IsDone()) << "59 s without data is within the time-out";
    Frame(2.0);
    EXPECT_TRUE(d.IsDone());
    EXPECT_THAT(d.Error(), HasSubstr("no data for 60 seconds"));
    EXPECT_FALSE(fs::exists(cache->PathOf("s.bin")));
    EXPECT_THAT(Temporaries(cache->Folder()), ::testing::IsEmpty());
}

TEST_F(DownloaderTest, LargeFilesArriveWholeThroughManyShortWaits) {
    // A frame budget of 0.1 ms and waits of a millisecond cut the data flow into many short
    // pieces: transfers pause and go on again many times in each file.
    Packages::Net::TransferEngine::Instance().SetPollBudget(0.0001);
    Publish("big1.bin", 12 << 20, 12);
    Publish("big2.bin", 12 << 20, 13);
    auto& server = StartServer();
    Downloader d({Entry(server, "big1.bin"), Entry(server, "big2.bin")});
    d.Begin();
    int frames = 0;
    while (!d.IsDone() && frames < 20000) {
        Frame();
        Engine::World::WaitFor(0.001);
        ++frames;
    }
    ASSERT_TRUE(d.IsDone());
    EXPECT_TRUE(d.IsSucceeded()) << d.Error();
    EXPECT_GT(frames, 10);
    EXPECT_EQ(ReadAll(cache->PathOf("big1.bin")), published.at("big1.bin"));
    EXPECT_EQ(ReadAll(cache->PathOf("big2.bin")), published.at("big2.bin"));
}

TEST_F(DownloaderTest, FallbackAddressServesWhenTheMainOneFails) {
    Publish("f.bin", 10 * 1024, 8);
    auto& server = StartServer();
    auto entry = Entry(server, "f.bin");
    entry.mainUrl = server.Url("nowhere/f.bin");
    Downloader d({entry}, DownloaderSettings{10, 1, 60});
    d.Begin();
    ASSERT_TRUE(Pump([&] { return d.IsDone(); }));
    EXPECT_TRUE(d.IsSucceeded()) << d.Error();
    EXPECT_EQ(server.RequestCount("nowhere/f.bin"), 1);
    EXPECT_EQ(server.RequestCount("f.bin"), 1);
    EXPECT_TRUE(cache->IsCached("f.bin", CheckOf("f.bin")));
}

TEST_F(DownloaderTest, LongerAnswerThanExpectedIsCutAndRejected) {
    Publish("l.bin", 20 * 1024, 9);
    auto& server = StartServer();
    auto entry = Entry(server, "l.bin");
    entry.size = 10 * 1024;  // the server sends more than the list says
    Downloader d({entry}, DownloaderSettings{10, 0, 60});
    d.Begin();
    ASSERT_TRUE(Pump([&] { return d.IsDone(); }));
    EXPECT_FALSE(d.IsSucceeded());
    EXPECT_THAT(d.Error(), HasSubstr("more bytes than the expected 10240"));
    EXPECT_FALSE(fs::exists(cache->PathOf("l.bin")));
    EXPECT_THAT(Temporaries(cache->Folder()), ::testing::IsEmpty());
}

TEST_F(DownloaderTest, AFileThatCannotBeWrittenFailsAndLeavesNothing) {
    Publish("w.bin", 3 << 20, 14);
    auto& server = StartServer();
    // Files may grow to 1 MiB in this process while the download runs: writing it fails.
    FileSizeLimit limit(1 << 20);
    ASSERT_TRUE(limit.Applied());
    Downloader d({Entry(server, "w.bin")}, DownloaderSettings{10, 0, 60});
    d.Begin();
    const bool done = Pump([&] { return d.IsDone(); });
    limit.Lift();
    ASSERT_TRUE(done);
    EXPECT_FALSE(d.IsSucceeded());
    EXPECT_THAT(d.Error(), HasSubstr("could not write"));
    EXPECT_FALSE(fs::exists(cache->PathOf("w.bin")));
    EXPECT_THAT(Temporaries(cache->Folder()), ::testing::IsEmpty());
}

TEST_F(DownloaderTest, EmptyListSucceedsInsideBegin) {
    Downloader d({});
    Reports r;
    r.Attach(d);
    d.Begin();
    EXPECT_TRUE(d.IsDone());
    EXPECT_TRUE(d.IsSucceeded());
    EXPECT_EQ(r.ends, std::vector<bool>{true});
    EXPECT_TRUE(r.starts.empty());
    EXPECT_THROW(d.Begin(), Packages::PackageException);
}

TEST_F(DownloaderTest, BadEntriesFailInsideBeginWithoutARequest) {
    Publish("g.bin", 1024, 10);
    auto& server = StartServer();
    struct BadCase {
        const char* errorPart;
        std::function<void(std::vector<DownloadFile>&)> spoil;
    };
    const BadCase cases[] = {
        {"bad CRC-32 text", [](auto& files) { files[0].crc32 = "12ab"; }},
        {"bad SHA-256 text", [](auto& files) { files[0].sha256 = "abc"; }},
        {"negative size", [](auto& files) { files[0].size = -1; }},
        {"no address", [](auto& files) { files[0].mainUrl.clear(); }},
        {"no destination", [](auto& files) { files[0].destination.clear(); }},
        {"listed twice", [](auto& files) { files.push_back(files[0]); }},
    };
    for (const auto& c : cases) {
        std::vector<DownloadFile> files{Entry(server, "g.bin")};
        c.spoil(files);
        Downloader d(files);
        Reports r;
        r.Attach(d);
        d.Begin();
        EXPECT_TRUE(d.IsDone()) << c.errorPart;
        EXPECT_FALSE(d.IsSucceeded()) << c.errorPart;
        EXPECT_THAT(d.Error(), HasSubstr(c.errorPart));
        EXPECT_EQ(r.ends, std::vector<bool>{false});
        EXPECT_EQ(r.errors.size(), 1u);
    }
    Frames(3);
    EXPECT_EQ(server.RequestCount("g.bin"), 0);
    EXPECT_FALSE(fs::exists(cache->PathOf("g.bin")));
}

TEST_F(DownloaderTest, DestroyingARunningDownloaderRemovesItsTemporaryFiles) {
    Publish("slow.bin", 256 * 1024, 11);
    auto& server = StartServer();
    server.SetFault("slow.bin", Make(Fault::Kind::Slow, -1, 0, 64 * 1024));
    Reports r;
    {
        Downloader d({Entry(server, "slow.bin")});
        r.Attach(d);
        d.Begin();
        ASSERT_TRUE(Pump([&] { return !r.progress.empty() && r.progress.back()[3] > 0; }));
        EXPECT_THAT(Temporaries(cache->Folder()), ::testing::SizeIs(1));
    }
    EXPECT_THAT(Temporaries(cache->Folder()), ::testing::IsEmpty());
    EXPECT_FALSE(fs::exists(cache->PathOf("slow.bin")));
    const auto reports = r.progress.size();
    Frames(5);
    EXPECT_EQ(r.progress.size(), reports) << "no handler runs after the downloader is gone";
    EXPECT_TRUE(r.ends.empty());
    EXPECT_EQ(Packages::Net::TransferEngine::Instance().RunningCount(), 0u);
}

TEST_F(DownloaderTest, LeftoverOfAnInterruptedRunNeverCountsAndIsCleanedUp) {
    SetUpFiles();
    // A run that died just before its rename: the whole, good file under its temporary name.
    WriteAll(Packages::Net::TemporaryPathOf(cache->PathOf("a.bin")), published.at("a.bin"));
    EXPECT_FALSE(cache->IsCached("a.bin", CheckOf("a.bin")));
    EXPECT_EQ(cache->RemoveTemporaries(), 1);
    EXPECT_THAT(Temporaries(cache->Folder()), ::testing::IsEmpty());
    ExpectHealthyRunCompletes(StartServer());
}

}  // namespace
}  // namespace EkTest
