#pragma once
// The device's extra certificate authorities: a PEM file that the device's
// owner installed (the scenario runner installs a test authority this way).
// Every URL session trusts it in addition to the system's own authorities;
// server verification is never switched off. Safe from any thread.
#include <optional>
#include <string>

namespace platform {

class TrustStore {
public:
  static void setInstalledAuthoritiesFile(std::optional<std::string> pemFile);
  static std::optional<std::string> installedAuthoritiesFile();
};

}  // namespace platform
