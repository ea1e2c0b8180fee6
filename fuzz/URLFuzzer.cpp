// URL parsing on any text, under both rules of the phone's versions; a
// parsed URL's parts are read whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/URL.h"

namespace {

void check(std::string_view text, bool encodes) {
  platform::URL::setEncodesInvalidCharacters(encodes);
  const auto url = platform::URL::parse(text);
  if (!url) return;
  // Before 17 a URL is its text; from 17 the text may come back encoded.
  if (!encodes && url->absoluteString() != text) std::abort();
  url->lastPathComponent();
  url->filePath();
  // Reading a URL's text again gives the same URL, and the same text.
  const auto again = platform::URL::parse(url->absoluteString());
  if (!again || again->absoluteString() != url->absoluteString() || again->scheme() != url->scheme() ||
      again->host() != url->host() || again->path() != url->path()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text, false);
  check(text, true);
  return 0;
}
