#pragma once
// The phone's background transfer service between two runs over one
// sandbox: results that wait make the launch a background launch that hands
// them to the app; what an earlier run left running goes on while the app
// runs and reaches it when it finishes. No launch waits for a transfer.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

namespace sim {

// The launch line's network settings ("trustedCA", "coverRequestTimeout",
// "coverResourceTimeout"), read before the launch changes anything.
struct NetworkSettings {
  std::optional<std::string> trustedCA;
  std::optional<double> requestTimeout;
  std::optional<double> resourceTimeout;
};
NetworkSettings readNetworkSettings(const platform::Json& launchOptions);
// Applies the settings, lets the transfers an earlier run left go on, and
// gives the session identifiers whose results wait now.
std::vector<std::string> prepareBackgroundTransfers(const NetworkSettings& settings);
// The line {"backgroundTransfers": "finish"}: waits, at most this long in
// real time, until the service has no transfer running.
inline constexpr std::chrono::milliseconds kFinishTransfersBound{30'000};
void finishBackgroundTransfers();
// After the launch: hands each identifier's events to the application
// delegate; `write` receives the runner's lines about them.
void deliverBackgroundEvents(const std::vector<std::string>& identifiers,
                             const std::function<void(const platform::Json&)>& write);

}  // namespace sim
