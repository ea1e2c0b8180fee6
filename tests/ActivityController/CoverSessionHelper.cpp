// An earlier run of the app for the background-session tests: it hands one
// download to the background session over the given sandbox and ends at once,
// as an app that is suspended and then killed would, leaving the task to the
// background transfer service.
//
//   cover_session_helper <sandbox> <nowMs> enqueue <url> <fileName> <trigger> [activityId]
//   cover_session_helper <sandbox> <nowMs> raw <url> <description>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ActivityController/CoverBackgroundSession.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/BackgroundTransferService.h"
#include "platform/net/BackgroundURLSession.h"

namespace {

class NoDelegate final : public platform::BackgroundSessionDelegate {
  void didFinishDownloading(const platform::BackgroundDownloadTask&, const std::filesystem::path&) override {}
  void didComplete(const platform::BackgroundDownloadTask&, const std::optional<platform::Error>&) override {}
  void didFinishEvents() override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  platform::MainThread::bindToCurrentThread();
  platform::Clock::installManual(std::strtoll(argv[2], nullptr, 10));
  platform::Sandbox::setRoot(argv[1]);
  // This run ends before its transfer starts; the next one performs it.
  platform::BackgroundTransferService::shared().setTransfersPaused(true);
  const std::string mode = argv[3];
  auto url = platform::URL::parse(argv[4]);
  if (!url) return 2;
  if (mode == "enqueue" && argc >= 7) {
    auto trigger = tessaly::coverDownloadTrigger(argv[6]);
    if (!trigger) return 2;
    std::optional<std::string> activityId;
    if (argc >= 8) activityId = argv[7];
    if (tessaly::CoverBackgroundSession::enqueueBackgroundDownload(*url, argv[5], *trigger, activityId)) return 3;
  } else if (mode == "raw") {
    auto session = platform::BackgroundURLSession::make(
        platform::BackgroundSessionConfiguration::withIdentifier(tessaly::backgroundSessionIdentifier()),
        std::make_shared<NoDelegate>());
    auto task = session->downloadTask(*url);
    task->setTaskDescription(argv[5]);
    if (task->resume()) return 3;
  } else {
    return 2;
  }
  std::fflush(nullptr);
  ::_exit(0);
}
