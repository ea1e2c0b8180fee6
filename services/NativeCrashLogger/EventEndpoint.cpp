/*
 * Derives the crash-event upload target from the framework bundle's information values: the https
 * URL built from the configured host, and an optional extra certificate file. Missing or malformed
 * settings become nullopt, which callers take as "no upload" or "no extra trust".
 */
#include "services/NativeCrashLogger/EventEndpoint.h"

#include "platform/foundation/Bundle.h"

namespace tessaly {
namespace {

// A key that is present but does not hold a string counts as absent.
std::optional<std::string> frameworkString(const char* key) {
  auto value = platform::Bundle::framework().infoValue(key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace

std::string eventEndpointText() { return "https://" + frameworkString(kEventHostInfoKey).value_or("") + kEventPath; }

std::optional<platform::URL> eventEndpointURL() {
  const auto host = frameworkString(kEventHostInfoKey);
  // An empty host is refused before parsing, because it would yield a URL with no host.
  if (!host || host->empty()) return std::nullopt;
  auto url = platform::URL::parse(eventEndpointText());
  // The host text must not be able to turn the URL into another one.
  if (!url || url->scheme() != "https" || url->host().empty() || url->path() != kEventPath ||
      host->find_first_of("/?#@\\ ") != std::string::npos) {
    return std::nullopt;
  }
  return url;
}

std::optional<std::string> eventTrustedCertificatesFile() {
  auto file = frameworkString(kEventTrustedCAInfoKey);
  // An empty file name counts as no setting, so only the system's trust anchors apply.
  if (!file || file->empty()) return std::nullopt;
  return file;
}

}  // namespace tessaly
