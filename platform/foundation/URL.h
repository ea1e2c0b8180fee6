#pragma once
// URLs, parsed by uriparser (RFC 3986). "Does not parse" means the same
// everywhere in the system: URL::parse gives no value. Relative references
// parse too, as they do on the phone; scheme() is then empty.
//
// The phone's parsing follows its system version, for the whole process:
// from iOS 17 a text that is no URL as it stands gets the characters that
// no URL may hold (a blank, a control, a non-ASCII byte, one of "<>\^`{|}
// [], a second '#') percent-encoded after its scheme and host, and parses
// when that makes it a URL; its absoluteString is then the encoded text.
// Before 17 such text does not parse. A host is never encoded, and neither
// is a '%' (one that starts no escape still fails). A text that parses as it
// stands is the same URL under both rules. The default is that of the
// device's default version, 17.4; Device::setSystemVersion keeps the rule
// in step with the version it sets.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class URL {
public:
  static std::optional<URL> parse(std::string_view text);
  // Whether parse encodes as from iOS 17 (true by default); set by the device.
  static void setEncodesInvalidCharacters(bool encodes);
  static URL fileURL(const std::filesystem::path& path);

  const std::string& absoluteString() const { return text_; }
  const std::string& scheme() const { return scheme_; }  // lower-cased
  const std::string& host() const { return host_; }
  const std::string& path() const { return path_; }      // percent-decoded
  // The authority's other parts and the path and query as written (still
  // percent-encoded): what a request to this URL is built from.
  bool hasUserInfo() const { return hasUserInfo_; }     // an '@' in the authority, even with nothing before it
  bool hostIsIPLiteral() const { return hostIsIPLiteral_; }  // "[...]" in the text, without the brackets in host()
  const std::string& port() const { return port_; }     // digits as written; empty when none
  const std::string& encodedPath() const { return encodedPath_; }
  const std::optional<std::string>& encodedQuery() const { return query_; }  // without the '?'
  // `reference` (parsed as parse() does) resolved against this URL as its
  // base, by the rules of RFC 3986: a reference with a scheme stands as it
  // is, so "http:/x" is not read as a path on this URL's host. A reference
  // with a scheme or an authority keeps its own text.
  std::optional<URL> resolve(std::string_view reference) const;
  // The last non-empty segment of the path, or "/" for a root path, or ""
  // when the path is empty. Segments are split before they are decoded, so
  // "a/x%2Fb.png" ends in "x/b.png".
  std::string lastPathComponent() const;
  bool isFileURL() const { return scheme_ == "file"; }
  std::filesystem::path filePath() const { return path_; }

  bool operator==(const URL& other) const { return text_ == other.text_; }

private:
  static std::optional<URL> parseAsItStands(std::string_view text);

  std::string text_;
  std::string scheme_;
  std::string host_;
  std::string path_;
  std::string encodedPath_;  // as written: segments split here, then decoded
  std::string port_;
  std::optional<std::string> query_;
  bool hasUserInfo_ = false;
  bool hostIsIPLiteral_ = false;
};

}  // namespace platform
