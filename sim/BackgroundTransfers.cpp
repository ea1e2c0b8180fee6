/*
 * Reads the launch line's network settings, applies them to the cover store and the background
 * transfer service, and hands the application the background sessions whose events are waiting.
 * readNetworkSettings only reads and validates the settings, and changes nothing.
 * prepareBackgroundTransfers then applies them, resumes what an earlier run left running, and
 * returns the identifiers whose events wait. deliverBackgroundEvents passes those identifiers to
 * the application delegate, writing one line before each hand-over and another when its completion
 * runs. finishBackgroundTransfers waits, for at most kFinishTransfersBound, until no transfer is
 * running.
 */
#include "sim/BackgroundTransfers.h"

#include "ActivityController/CoverStore.h"
#include "platform/net/BackgroundTransferService.h"
#include "platform/net/TrustStore.h"
#include "sim/ScenarioError.h"
#include "sim/ScenarioFields.h"

namespace sim {
using platform::Json;

namespace {

// An absent or null key gives no value. Zero, a negative number or a non-number throws, so
// "coverRequestTimeout": 0 is refused rather than read as "no timeout".
std::optional<double> seconds(const Json& options, const char* key) {
  auto it = options.find(key);
  if (it == options.end() || it->is_null()) return std::nullopt;
  if (!it->is_number() || !(it->get<double>() > 0)) throw ScenarioError(std::string("\"") + key + "\" must be a positive number of seconds");
  return it->get<double>();
}

}  // namespace

NetworkSettings readNetworkSettings(const Json& options) {
  return {stringField(options, "trustedCA"), seconds(options, "coverRequestTimeout"),
          seconds(options, "coverResourceTimeout")};
}

std::vector<std::string> prepareBackgroundTransfers(const NetworkSettings& settings) {
  if (settings.trustedCA) platform::TrustStore::setInstalledAuthoritiesFile(*settings.trustedCA);
  // Timeouts are changed only if at least one is given. A missing request timeout takes the cover
  // store's default. A missing resource timeout takes the larger of the request timeout and the
  // cover default, so a request timeout above that default still fits inside the resource timeout.
  if (settings.requestTimeout || settings.resourceTimeout) {
    const double r = settings.requestTimeout.value_or(tessaly::kCoverRequestTimeoutSeconds);
    const double w = settings.resourceTimeout.value_or(std::max(r, tessaly::kCoverResourceTimeoutSeconds));
    tessaly::CoverStore::shared().setTimeouts(r, w);
    platform::BackgroundTransferService::shared().setTimeouts(r, w);
  }
  // What is still running goes on while the app runs; its result reaches
  // the app whenever it finishes. Only what has finished is handed over now.
  auto& service = platform::BackgroundTransferService::shared();
  service.resumeEarlierTransfers();
  return service.identifiersWithWaitingEvents();
}

void finishBackgroundTransfers() {
  // The 30'000 ms bound shows as "30 s" in the message through integer division of the millisecond
  // count.
  if (!platform::BackgroundTransferService::shared().waitForTransfers(kFinishTransfersBound)) {
    throw ScenarioError("background transfers still running after " +
                        std::to_string(kFinishTransfersBound.count() / 1000) + " s");
  }
}

void deliverBackgroundEvents(const std::vector<std::string>& identifiers,
                             const std::function<void(const Json&)>& write) {
  for (const auto& identifier : identifiers) {
    write({{"system", {{"backgroundEvents", identifier}}}});
    // `write` and the identifier are captured by value, so the completion can write its line after
    // this loop and the caller's vector are gone.
    platform::BackgroundTransferService::shared().deliverEventsToApplication(identifier, [write, identifier] {
      write({{"system", {{"backgroundEventsCompleted", identifier}}}});
    });
  }
}

}  // namespace sim
