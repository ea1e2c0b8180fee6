// The next launch posts the pending event to a real HTTPS server on loopback.
#include <sys/wait.h>

#include <memory>

#include "CrashLoggerFixture.h"
#include "tests/support/TestTlsServer.h"
#include "platform/foundation/FileManager.h"
#include "platform/net/URLSession.h"
#include "platform/testing/PlantedFiles.h"
#include "platform/uikit/Application.h"

namespace tessaly::testing {
namespace {

using platform::Json;
using Behaviour = TestTlsServer::Behaviour;

// Unlike the safety fixture, framework info is written by each test through trustServer. This lets
// a test run with an untrusted server or with no event host at all.
class UploadTest : public CrashLoggerTest {
protected:
  UploadTest() : server_(std::make_unique<TestTlsServer>(env_.sandbox() / "server")) {
    platform::URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = 1.0;  // a stalled server fails in a second, not a minute
    configuration.connectTimeout = 1.0;
    platform::URLSession::shared().setConfiguration(configuration);
  }

  // trustServer(false) still names the host but gives no CA, so the upload cannot trust the
  // server's certificate.
  void trustServer(bool trust = true) {
    Json info = {{"TessalyEventHost", server_->host()}};
    if (trust) info["TessalyEventTrustedCA"] = server_->certificateFile().string();
    writeFrameworkInfo(info);
  }

  // Plants the report read at the next launch(); by default it holds kPendingEvent, which request
  // bodies are compared with.
  void writePendingEvent(const std::string& bytes = kPendingEvent) {
    platform::FileManager::writeAtomically(reportFile(), bytes);
  }

  // A state file with identifiers and two breadcrumbs, loaded at launch.
  void writeState() {
    // The two breadcrumbs are what breadcrumbsAfter counts: 2 when a failure keeps them, 0 when a
    // success clears them.
    platform::FileManager::writeAtomically(
        stateFile(), R"({"userId":"u","visitorId":"v","breadcrumbs":[{"n":1,"ts":5},{"n":2,"ts":6}]})");
  }

  std::unique_ptr<TestTlsServer> server_;
};

// Any HTTP status removes the report file, but only 201 to 299 send onUpload and clear the
// breadcrumbs; 300 and above send onUploadFailed with the status. A dropped connection, a stall or
// a reply that is not HTTP keep both the file and the breadcrumbs, and their message comes from
// the transport.
TEST_F(UploadTest, theReplyDecidesTheFileTheEventAndTheBreadcrumbs) {
  struct Case {
    std::string name;
    Behaviour behaviour;
    int status;
    bool fileRemoved;
    std::string event;
    Json body;  // null: only an "error" string
    std::int64_t breadcrumbsAfter;
    std::string error = {};  // the start of that "error" when not empty
  };
  const Case cases[] = {
      {"201", Behaviour::Reply, 201, true, "onUpload", {{"ok", true}, {"status", 201}}, 0},
      {"204", Behaviour::Reply, 204, true, "onUpload", {{"ok", true}, {"status", 204}}, 0},
      // Both edges of the success range.
      {"299", Behaviour::Reply, 299, true, "onUpload", {{"ok", true}, {"status", 299}}, 0},
      {"300", Behaviour::Reply, 300, true, "onUploadFailed", {{"status", 300}, {"error", "Server returned 300"}}, 2},
      {"500", Behaviour::Reply, 500, true, "onUploadFailed", {{"status", 500}, {"error", "Server returned 500"}}, 2},
      {"404", Behaviour::Reply, 404, true, "onUploadFailed", {{"status", 404}, {"error", "Server returned 404"}}, 2},
      {"dropped", Behaviour::DropAfterRequest, 0, false, "onUploadFailed", nullptr, 2},
      {"timed out", Behaviour::Stall, 0, false, "onUploadFailed", nullptr, 2},
      {"a bare 100, no HTTP", Behaviour::BareStatus, 100, false, "onUploadFailed", nullptr, 2,
       "The server's reply is not an HTTP response. ("},
  };
  trustServer();
  // server_ keeps every request across the loop, so the expected total grows by one per case.
  std::size_t posted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->setBehaviour(c.behaviour, c.status);
    // State and report are rewritten in every case, because a success clears the breadcrumbs and
    // any status removes the file.
    writeState();
    writePendingEvent();
    launch();
    env_.settle();
    ASSERT_TRUE(server_->waitForRequests(++posted));
    auto request = server_->requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/1/ahoy/events");
    EXPECT_EQ(request.headers["content-type"], "application/json");
    EXPECT_EQ(request.body, kPendingEvent);

    EXPECT_EQ(platform::FileManager::fileExists(reportFile()), !c.fileRemoved);
    const auto sent = events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, c.event);
    // For transport failures only the shape is fixed: exactly one non-empty "error" string. When
    // c.error is set, that string must start with it.
    if (c.body.is_null()) {
      ASSERT_EQ(sent[0].body.size(), 1u);
      EXPECT_TRUE(sent[0].body["error"].is_string());
      EXPECT_FALSE(sent[0].body["error"].get<std::string>().empty());
      if (!c.error.empty()) {
        EXPECT_EQ(sent[0].body["error"].get<std::string>().substr(0, c.error.size()), c.error);
      }
    } else {
      EXPECT_EQ(sent[0].body, c.body);
    }
    // The count is checked both in memory through debug() and in the saved state file, so the
    // clearing reaches disk.
    EXPECT_EQ(debug()["breadcrumbCount"], c.breadcrumbsAfter);
    auto state = readJson(stateFile());
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["breadcrumbs"].size(), static_cast<std::size_t>(c.breadcrumbsAfter));
    // userId survives every outcome, since only the breadcrumbs are cleared.
    EXPECT_EQ((*state)["userId"], "u");
    // Every outcome closes the background task opened for the upload.
    EXPECT_TRUE(platform::Application::shared().backgroundTasks().empty());
  }
}

// A dropped connection keeps the file, and flush then posts it again with a body identical to the
// first. After the 201 the file goes, and onUpload follows the first failure event.
TEST_F(UploadTest, afterATransportErrorFlushPostsTheSameBytesAgain) {
  trustServer();
  server_->setBehaviour(Behaviour::DropAfterRequest);
  writePendingEvent();
  launch();
  env_.settle();
  ASSERT_TRUE(server_->waitForRequests(1));
  server_->setBehaviour(Behaviour::Reply, 201);
  call("flush");
  env_.settle();
  ASSERT_TRUE(server_->waitForRequests(2));
  EXPECT_EQ(server_->requests()[1].body, server_->requests()[0].body);
  EXPECT_FALSE(platform::FileManager::fileExists(reportFile()));
  ASSERT_EQ(events().size(), 2u);
  EXPECT_EQ(events()[1].name, "onUpload");
}

// While the first upload stalls, two flush calls start no second upload. The result is one request
// in total and one failure once the one-second request timeout fires.
TEST_F(UploadTest, flushDuringAnUploadStartsNoSecondOne) {
  trustServer();
  server_->setBehaviour(Behaviour::Stall);
  writePendingEvent();
  launch();
  ASSERT_TRUE(server_->waitForRequests(1));  // the upload is under way
  call("flush");
  call("flush");
  env_.settle();  // the stalled upload times out
  EXPECT_EQ(server_->requests().size(), 1u);
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].name, "onUploadFailed");
}

// Both a missing report and an empty one mean there is nothing to post: no request goes out and no
// event is sent. The empty file is left where it is.
TEST_F(UploadTest, withoutAPostableFileNothingIsPostedOrSent) {
  struct Case {
    std::string name;
    bool emptyFile;
  };
  for (const Case& c : {Case{"no file", false}, Case{"empty file", true}}) {
    SCOPED_TRACE(c.name);
    trustServer();
    if (c.emptyFile) writePendingEvent("");
    launch();
    call("flush");
    env_.settle();
    EXPECT_TRUE(server_->requests().empty());
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(platform::FileManager::fileExists(reportFile()), c.emptyFile);
  }
}

// A folder in the report's place cannot be read, so nothing is posted. onUploadFailed goes out
// with an empty object, and the path stays.
TEST_F(UploadTest, anUnreadableFileIsReportedWithAnEmptyPayloadAndStays) {
  trustServer();
  // A folder in the file's place exists but cannot be read as a file (the
  // tests may run as root, for whom file modes do not hide a file).
  platform::FileManager::createDirectories(reportFile());
  launch();
  env_.settle();
  EXPECT_TRUE(server_->requests().empty());
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].name, "onUploadFailed");
  EXPECT_EQ(events()[0].body, Json::object());
  EXPECT_TRUE(platform::FileManager::fileExists(reportFile()));
  call("flush");  // the failed read did not leave an upload marked as running
  env_.settle();
  EXPECT_EQ(events().size(), 2u);
}

// Each planted kind in kPlantedFiles ends like the folder case: no request, and onUploadFailed
// with an empty object. The release object lives across launch and settle, so its flag is checked
// while it still watches the path.
TEST_F(UploadTest, aPlantedReportIsUnreadableAndTheLaunchGoesOn) {
  trustServer();
  for (const auto& planted : platform::testing::kPlantedFiles) {
    SCOPED_TRACE(planted.name);
    platform::testing::plant(planted.kind, reportFile(), kPendingEvent);
    {
      const platform::testing::FifoRelease release({reportFile()});
      launch();
      env_.settle();
      EXPECT_FALSE(release.released()) << "the read waited for a writer";
    }
    EXPECT_TRUE(server_->requests().empty());
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].name, "onUploadFailed");
    EXPECT_EQ(events()[0].body, Json::object());
  }
}

// With no trusted CA, no request reaches the server. The failure body has one key and the file
// stays for a later try.
TEST_F(UploadTest, anUntrustedServerIsATransportErrorAndKeepsTheFile) {
  trustServer(false);
  writePendingEvent();
  launch();
  env_.settle();
  EXPECT_TRUE(server_->requests().empty());
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].name, "onUploadFailed");
  EXPECT_EQ(events()[0].body.size(), 1u);
  EXPECT_TRUE(platform::FileManager::fileExists(reportFile()));
}

TEST_F(UploadTest, withoutAnEventHostTheUploadEndsQuietly) {
  writePendingEvent();
  launch();
  env_.settle();
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(platform::FileManager::fileExists(reportFile()));
  EXPECT_EQ(debug()["endpoint"], "https:///api/1/ahoy/events");
}

// Whatever the crash held, the report it left is one the next launch reads
// and posts: 200 breadcrumbs of 50 KB, or a reason of 9 MB, once made a
// file the read refused at every launch, and the crash was never posted.
TEST_F(UploadTest, aRealCrashIsPostedOnTheNextLaunch) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int lastBreadcrumb;  // its "n": the newest breadcrumbs are the ones kept
  };
  // n counts from 0: two breadcrumbs end at 1, and two hundred end at 199, so the newest one is
  // the one checked.
  const Case cases[] = {
      {"small", {"force:null_pointer", "--breadcrumbs=2"}, 1},
      {"large breadcrumbs", {"segv", "--identifiers", "--breadcrumbs=200", "--breadcrumb-bytes=50000"}, 199},
      {"a long reason", {"long_reason_exception", "--breadcrumbs=2"}, 1},
  };
  trustServer();
  std::size_t posted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The helper must die by a signal, as a real crash does, before the report is read.
    ASSERT_TRUE(WIFSIGNALED(runHelper(c.args)));
    const auto bytes = platform::FileManager::readFile(reportFile());
    ASSERT_TRUE(bytes && !bytes->empty());
    const auto held = platform::parseJson(*bytes);
    ASSERT_TRUE(held);
    const Json& breadcrumbs = (*held)["event"]["properties"]["breadcrumbs"];
    ASSERT_FALSE(breadcrumbs.empty());
    EXPECT_EQ(breadcrumbs.back()["n"], c.lastBreadcrumb);
    launch();
    // At launch the count equals the breadcrumbs held in the report. After the post, memory and
    // the state file are both empty and the report is gone.
    EXPECT_EQ(debug()["breadcrumbCount"], static_cast<std::int64_t>(breadcrumbs.size()));
    env_.settle();
    ASSERT_TRUE(server_->waitForRequests(++posted));
    EXPECT_EQ(server_->requests().back().body, *bytes);
    EXPECT_EQ(debug()["breadcrumbCount"], 0);
    EXPECT_EQ((*readJson(stateFile()))["breadcrumbs"], Json::array());
    EXPECT_FALSE(debug()["crashReportExists"].get<bool>());
  }
}

}  // namespace
}  // namespace tessaly::testing
