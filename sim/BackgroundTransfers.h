#pragma once
// The phone's background transfer service between two runs over one
// sandbox: what an earlier run left to it is performed before the app
// starts, and results that wait make the launch a background launch that
// hands them to the app.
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
// Applies the settings, performs the transfers an earlier run left, and
// gives the session identifiers whose results wait.
std::vector<std::string> prepareBackgroundTransfers(const NetworkSettings& settings);
// After the launch: hands each identifier's events to the application
// delegate; `write` receives the runner's lines about them.
void deliverBackgroundEvents(const std::vector<std::string>& identifiers,
                             const std::function<void(const platform::Json&)>& write);

}  // namespace sim
