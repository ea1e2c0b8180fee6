// The crash upload against a server that redirects, drips or answers late,
// and the files it leaves or clears.
#include <signal.h>

#include <atomic>
#include <memory>

#include "CrashLoggerFixture.h"
#include "tests/support/TestTlsServer.h"
#include "platform/foundation/FileManager.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"
#include "services/NativeCrashLogger/CrashCapture.h"
#include "services/NativeCrashLogger/PendingReportFile.h"

namespace tessaly::testing {
namespace {

using platform::Json;
using Behaviour = TestTlsServer::Behaviour;

const std::string kNewerEvent = R"({"event":{"id":"e-2","name":"crash_logger-exception-caught","properties":{}}})";

class UploadSafetyTest : public CrashLoggerTest {
protected:
  UploadSafetyTest()
      : server_(std::make_unique<TestTlsServer>(env_.sandbox() / "server")),
        other_(std::make_unique<TestTlsServer>(env_.sandbox() / "other")) {
    // One-second request and connect timeouts on the shared session keep a redirecting, stalled or
    // dripping server from holding each test for the default time.
    platform::URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = 1.0;
    configuration.connectTimeout = 1.0;
    platform::URLSession::shared().setConfiguration(configuration);
    // Only server_'s certificate is named as trusted for the upload; other_ serves only as a
    // redirect target.
    Json info = {{"TessalyEventHost", server_->host()}, {"TessalyEventTrustedCA", server_->certificateFile().string()}};
    writeFrameworkInfo(info);
  }

  // Plants the report that the next launch() reads; the default kPendingEvent is what request
  // bodies are compared with.
  void writePendingEvent(const std::string& bytes = kPendingEvent) {
    platform::FileManager::writeAtomically(reportFile(), bytes);
  }

  std::unique_ptr<TestTlsServer> server_;
  std::unique_ptr<TestTlsServer> other_;  // another origin; both certificates name 127.0.0.1 and localhost
};

// Each case makes server_ answer the upload with a 307 to c.location: plain http on other_, https
// on other_'s port, and https on server_'s own port under the name localhost. The last case stays
// on server_, so a followed redirect there would show up only as an extra request on server_, not
// on other_.
TEST_F(UploadSafetyTest, theUploadFollowsNoRedirectToAnotherSchemeOrHost) {
  struct Case {
    std::string name;
    std::string location;
  };
  const Case cases[] = {
      {"down to plain http", "http://127.0.0.1:" + std::to_string(other_->port()) + "/api/1/ahoy/events"},
      {"another port", "https://127.0.0.1:" + std::to_string(other_->port()) + "/api/1/ahoy/events"},
      {"another host name", "https://localhost:" + std::to_string(server_->port()) + "/api/1/ahoy/events"},
  };
  // server_ keeps every request across the loop, so the expected total grows by one per case: 1,
  // 2, then 3.
  std::size_t posted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->setBehaviour(Behaviour::Redirect);
    server_->setRedirectLocation(c.location);
    writePendingEvent();
    launch();
    env_.settle();
    ASSERT_TRUE(server_->waitForRequests(++posted));
    EXPECT_TRUE(other_->requests().empty());
    // The exact count is what catches the localhost case, whose redirect target is server_ itself.
    EXPECT_EQ(server_->requests().size(), posted);  // not sent again under another name
    const auto sent = events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "onUploadFailed");
    // The failure carries the redirect's own status, so the upload took the 307 reply as its final
    // answer.
    EXPECT_EQ(sent[0].body, (Json{{"status", 307}, {"error", "Server returned 307"}}));
  }
}

// A plain session made from the shared configuration does follow an https redirect to another
// origin and ends on other_'s 201. A redirect to http or to another scheme ends with an error
// instead.
TEST_F(UploadSafetyTest, sessionsFollowRedirectsButNeverFromHttpsDownToHttp) {
  struct Case {
    std::string name;
    std::string location;
    int status;  // of the reply the task ends with; 0 for an error
  };
  const Case cases[] = {
      {"https to https elsewhere", "https://127.0.0.1:" + std::to_string(other_->port()) + "/next", 201},
      {"https down to http", "http://127.0.0.1:" + std::to_string(other_->port()) + "/next", 0},
      {"another scheme", "ftp://127.0.0.1/next", 0},
  };
  server_->setBehaviour(Behaviour::Redirect);
  other_->setBehaviour(Behaviour::Reply, 201);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->setRedirectLocation(c.location);
    // server_ answers every path with a redirect, so the path /start only has to be valid.
    platform::URLRequest request(*platform::URL::parse("https://" + server_->host() + "/start"));
    // One file that trusts both servers.
    const auto bundle = env_.sandbox() / "both.pem";
    // Both PEM texts are joined into one anchors file, so the https-to-https case is not stopped
    // by trust and only the scheme of the target separates the cases.
    platform::FileManager::writeAtomically(bundle, *platform::FileManager::readFile(server_->certificateFile()) +
                                                       *platform::FileManager::readFile(other_->certificateFile()));
    request.additionalTrustAnchorsFile = bundle.string();
    auto session = platform::URLSession::make(platform::URLSession::shared().configuration());
    // -1 means the handler never ran, and -2 means it saw neither a status nor an error. No case
    // expects either value, so both fail the check.
    std::atomic<int> status{-1};
    auto task = session->dataTask(request, [&](auto, std::optional<platform::URLResponse> response, auto error) {
      status = response && response->statusCode ? *response->statusCode : (error ? 0 : -2);
    });
    task->resume();
    env_.settle();
    EXPECT_EQ(status.load(), c.status);
  }
}

// The server holds back its 201 until release(). This leaves a window in which the report is
// overwritten while the old event is still in flight.
TEST_F(UploadSafetyTest, aReportWrittenDuringTheUploadStays) {
  server_->setBehaviour(Behaviour::ReplyWhenReleased, 201);
  writePendingEvent();
  launch();
  ASSERT_TRUE(server_->waitForRequests(1));  // the old event is in flight
  writePendingEvent(kNewerEvent);           // as a crash on another thread would
  server_->release();
  env_.settle();
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].name, "onUpload");
  // After the 201 the logger leaves the newer bytes in place, so the crash written meanwhile is
  // still there for the next launch.
  EXPECT_EQ(platform::FileManager::readFile(reportFile()), kNewerEvent);
  // The body is the old event, which shows the file was read before it was overwritten.
  EXPECT_EQ(server_->requests()[0].body, kPendingEvent);
}

// removeReportIfUnchanged(file, posted) deletes the file only when its bytes equal posted. A newer
// event stays, and so does an empty file, since "" differs from the posted event. A missing file
// stays missing, and no case leaves the ".tmp-posted" name behind.
TEST(PendingReportFileTest, theFileGoesOnlyWhileItHoldsWhatWasPosted) {
  platform::testing::TestEnvironment env;
  const auto file = env.sandbox() / "crash-report.json";
  struct Case {
    const char* name;
    std::optional<std::string> held;
    bool remains;
  };
  const Case cases[] = {
      {"the posted event", kPendingEvent, false},
      {"a newer event", kNewerEvent, true},
      {"an empty file", std::string(), true},
      {"no file", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With held empty nothing is written, and the previous case removed the file at the end of its
    // loop, so this case starts with no file.
    if (c.held) platform::FileManager::writeAtomically(file, *c.held);
    removeReportIfUnchanged(file, kPendingEvent);
    EXPECT_EQ(platform::FileManager::fileExists(file), c.remains);
    if (c.remains) {
      EXPECT_EQ(platform::FileManager::readFile(file), c.held);
    }
    EXPECT_FALSE(platform::FileManager::fileExists(file.string() + ".tmp-posted"));
    // Resets the path for the next case; removing a missing path just returns false.
    std::filesystem::remove(file);
  }
}

TEST_F(UploadSafetyTest, aServerThatDripsItsReplyIsCutOffAsATimeOut) {
  server_->setBehaviour(Behaviour::Drip);
  platform::URLRequest request(*platform::URL::parse("https://" + server_->host() + "/slow"));
  request.additionalTrustAnchorsFile = server_->certificateFile().string();
  request.totalTimeoutInterval = 1.5;  // the session's own bound is days
  std::optional<platform::Error> failure;
  // done tells a handler that never ran apart from one that ran without an error.
  std::atomic<bool> done{false};
  auto task = platform::URLSession::make(platform::URLSessionConfiguration{})
                  ->dataTask(request, [&](auto, auto response, std::optional<platform::Error> error) {
                    failure = error;
                    done = true;
                  });
  task->resume();
  env_.settle();
  ASSERT_TRUE(done.load());
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, static_cast<std::int64_t>(platform::URLErrorCode::TimedOut));
}

// Lowering the shared timeoutIntervalForResource to 1.5 seconds lets the drip end the upload
// within the test. The failure body has a single "error" key and no status, and the report keeps
// the event for a later try.
TEST_F(UploadSafetyTest, anExpiredUploadFailsWithoutAStatusAndKeepsTheEvent) {
  auto configuration = platform::URLSession::shared().configuration();
  configuration.timeoutIntervalForResource = 1.5;  // in place of the upload's two minutes
  platform::URLSession::shared().setConfiguration(configuration);
  server_->setBehaviour(Behaviour::Drip);
  writePendingEvent();
  launch();
  env_.settle();
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].name, "onUploadFailed");
  EXPECT_EQ(events()[0].body.size(), 1u);
  EXPECT_TRUE(events()[0].body.contains("error"));
  EXPECT_EQ(platform::FileManager::readFile(reportFile()), kPendingEvent);
}

// Launch removes leftovers whose name is a known file's name plus ".tmp-" and any suffix. Names
// that differ before ".tmp-" (other.json, crash-report.jsonx) or have no such suffix stay.
TEST_F(UploadSafetyTest, leftoversOfAtomicWritesAreRemovedAtTheNextStart) {
  platform::FileManager::createDirectories(caches());
  writePendingEvent();  // newer than the event set aside, which therefore goes
  const std::vector<std::string> leftovers = {"crash-report.json.tmp-crash", "crash-report.json.tmp-posted",
                                              "native-crash-logger-state.json.tmp-5f3a9c"};
  const std::vector<std::string> others = {"other.json.tmp-1", "crash-report.jsonx.tmp-1", "notes.txt"};
  for (const auto& name : leftovers) platform::FileManager::writeAtomically(caches() / name, "x");
  for (const auto& name : others) platform::FileManager::writeAtomically(caches() / name, "x");
  const auto outside = env_.sandbox() / "outside.txt";
  platform::FileManager::writeAtomically(outside, "keep");
  // A link bearing a leftover name points outside the caches folder. The checks below show the
  // link goes while its target keeps "keep".
  std::filesystem::create_symlink(outside, caches() / "crash-report.json.tmp-link");
  // A folder with a leftover name is left in place by the clean-up.
  platform::FileManager::createDirectories(caches() / "crash-report.json.tmp-folder");
  launch();
  for (const auto& name : leftovers) EXPECT_FALSE(std::filesystem::exists(caches() / name)) << name;
  for (const auto& name : others) EXPECT_TRUE(std::filesystem::exists(caches() / name)) << name;
  EXPECT_FALSE(std::filesystem::is_symlink(caches() / "crash-report.json.tmp-link"));
  EXPECT_EQ(platform::FileManager::readFile(outside), "keep");
  EXPECT_TRUE(std::filesystem::is_directory(caches() / "crash-report.json.tmp-folder"));
}

// A ".tmp-posted" file with no report beside it is an event set aside by an upload that did not
// finish. The launch puts it back and posts it, and afterwards the aside name is gone.
TEST_F(UploadSafetyTest, anEventSetAsideByAnUploadThatDiedIsPostedAtTheNextStart) {
  const auto aside = caches() / "crash-report.json.tmp-posted";
  platform::FileManager::writeAtomically(aside, kNewerEvent);
  launch();
  ASSERT_TRUE(server_->waitForRequests(1));
  EXPECT_EQ(server_->requests()[0].body, kNewerEvent);
  EXPECT_FALSE(std::filesystem::exists(aside));
}

TEST(PendingReportFileTest, anEventSetAsideGoesBackOnlyWhereNoReportIs) {
  platform::testing::TestEnvironment env;
  const auto file = env.sandbox() / "crash-report.json";
  const auto aside = env.sandbox() / "crash-report.json.tmp-posted";
  struct Case {
    const char* name;
    std::optional<std::string> inPlace;
    std::optional<std::string> report;  // after the restore
  };
  const Case cases[] = {
      {"no report", std::nullopt, kPendingEvent},
      {"a newer report in place", kNewerEvent, kNewerEvent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.inPlace) platform::FileManager::writeAtomically(file, *c.inPlace);
    platform::FileManager::writeAtomically(aside, kPendingEvent);
    restoreReportSetAside(file);
    EXPECT_EQ(platform::FileManager::readFile(file), c.report);
    EXPECT_FALSE(std::filesystem::exists(aside));
    std::filesystem::remove(file);
  }
  // A folder at the aside path is neither restored nor removed, and no report appears.
  std::filesystem::create_directory(aside);  // not a file: left to the clean-up, which leaves folders
  restoreReportSetAside(file);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(std::filesystem::is_directory(aside));
}

// After start(true), each signal in fatalSignals has handleFatalSignal as its handler. Its sa_mask
// holds every other hooked signal too, so a second fatal signal that arrives while the handler
// runs is blocked until it returns.
TEST_F(UploadSafetyTest, theSignalHandlerBlocksEveryHookedSignalWhileItRuns) {
  launch();
  call("start", Json::array({true}));
  for (int hooked : fatalSignals) {
    SCOPED_TRACE(hooked);
    struct sigaction action {};
    // A null new action makes sigaction only read the installed one.
    ASSERT_EQ(::sigaction(hooked, nullptr, &action), 0);
    ASSERT_EQ(action.sa_handler, &handleFatalSignal);
    for (int other : fatalSignals) EXPECT_EQ(sigismember(&action.sa_mask, other), 1) << other;
  }
}

}  // namespace
}  // namespace tessaly::testing
