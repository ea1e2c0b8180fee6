#pragma once
// Where crash events go: "https://", the event host, "/api/1/ahoy/events".
// The host is a setting of the framework: the framework bundle's information
// value "TessalyEventHost" (a host name or address, optionally with
// ":port"). A host that is missing, empty, or that would change the URL's
// shape (a path, query, user part) leaves the endpoint unusable, and uploads
// then end quietly.
// "TessalyEventTrustedCA", also a framework information value, names a PEM
// file whose certificates are trusted for the upload in addition to the
// system's (a test server's certificate); verification always stays on.
#include <optional>
#include <string>

#include "platform/foundation/URL.h"

namespace tessaly {

inline constexpr const char* kEventHostInfoKey = "TessalyEventHost";
inline constexpr const char* kEventTrustedCAInfoKey = "TessalyEventTrustedCA";
inline constexpr const char* kEventPath = "/api/1/ahoy/events";

// The full URL text, also when it is unusable (the host part is then what
// the setting holds, or empty).
std::string eventEndpointText();
std::optional<platform::URL> eventEndpointURL();
std::optional<std::string> eventTrustedCertificatesFile();

}  // namespace tessaly
