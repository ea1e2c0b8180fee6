// URL parsing on any text; a parsed URL's parts are read whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/URL.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = platform::URL::parse(text);
  if (!url) return 0;
  if (url->absoluteString() != text) std::abort();
  url->lastPathComponent();
  url->filePath();
  // Reading a URL's text again gives the same URL.
  const auto again = platform::URL::parse(url->absoluteString());
  if (!again || again->scheme() != url->scheme() || again->host() != url->host() || again->path() != url->path()) {
    std::abort();
  }
  return 0;
}
