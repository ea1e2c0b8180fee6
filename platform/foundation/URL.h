#pragma once
// URLs, parsed by uriparser (RFC 3986). "Does not parse" means the same
// everywhere in the system: URL::parse gives no value. Relative references
// parse too, as they do on the phone; scheme() is then empty.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class URL {
public:
  static std::optional<URL> parse(std::string_view text);
  static URL fileURL(const std::filesystem::path& path);

  const std::string& absoluteString() const { return text_; }
  const std::string& scheme() const { return scheme_; }  // lower-cased
  const std::string& host() const { return host_; }
  const std::string& path() const { return path_; }      // percent-decoded
  // The last non-empty segment of the path, or "/" for a root path, or ""
  // when the path is empty. Segments are split before they are decoded, so
  // "a/x%2Fb.png" ends in "x/b.png".
  std::string lastPathComponent() const;
  bool isFileURL() const { return scheme_ == "file"; }
  std::filesystem::path filePath() const { return path_; }

  bool operator==(const URL& other) const { return text_ == other.text_; }

private:
  std::string text_;
  std::string scheme_;
  std::string host_;
  std::string path_;
  std::string encodedPath_;  // as written: segments split here, then decoded
};

}  // namespace platform
