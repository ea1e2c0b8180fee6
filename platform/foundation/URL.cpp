/*
 * Parses URL text with uriparser into the parts the class keeps. parse tries the text as it stands
 * first. Only when that fails, with the process-wide flag on, does it percent-encode what no URL
 * may hold after the scheme and host and try once more. Each URL keeps both the path as written,
 * from which segments are split, and its decoded form. resolve reparses this URL's text as the
 * base, resolves with uriparser and reparses the serialised result.
 */
#include "platform/foundation/URL.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

namespace platform {
namespace {

// An absent part has null pointers and yields an empty string.
std::string range(const UriTextRangeA& r) {
  if (r.first == nullptr || r.afterLast == nullptr) return {};
  return std::string(r.first, r.afterLast);
}

std::string percentDecode(const std::string& text) {
  std::string copy = text;
  // The unescape call needs a NUL-terminated buffer and returns where the decoded text ends.
  copy.push_back('\0');
  const char* end = uriUnescapeInPlaceExA(copy.data(), URI_FALSE, URI_BR_DONT_TOUCH);
  return std::string(copy.data(), end ? static_cast<size_t>(end - copy.data()) : 0);
}

std::string percentEncodePath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    // Only unreserved characters and '/' stay; every other byte becomes '%' and two upper-case hex
    // digits, so "/a b" becomes "/a%20b".
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::atomic<bool> encodesInvalidCharacters{true};

bool isSchemeCharacter(unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }

// Where the part that may be encoded begins: after "scheme://host" (or
// "//host"), after "scheme:" without one, else at the start.
std::size_t encodableStart(std::string_view text) {
  std::size_t at = 0;
  if (!text.empty() && std::isalpha(static_cast<unsigned char>(text[0]))) {
    std::size_t i = 1;
    while (i < text.size() && isSchemeCharacter(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && text[i] == ':') at = i + 1;
  }
  if (text.substr(at, 2) == "//") {
    const std::size_t end = text.find_first_of("/?#", at + 2);
    return end == std::string_view::npos ? text.size() : end;
  }
  return at;
}

bool mayStay(unsigned char c) {
  return std::isalnum(c) || std::strchr("-._~!$&'()*+,;=:@/?%", c) != nullptr;
}

// The text with what no URL may hold percent-encoded, as the phone does
// from iOS 17; none when there is nothing to encode.
std::optional<std::string> encodedInvalidCharacters(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  const std::size_t start = encodableStart(text);
  std::string out(text.substr(0, start));
  bool changed = false, inFragment = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Only the first '#' stays literal; any later one becomes %23.
    if (c == '#' && !inFragment) {
      inFragment = true;
      out.push_back('#');
    } else if (c != 0 && mayStay(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
      changed = true;
    }
  }
  // Unchanged text has already failed to parse as it stands, so there is nothing to retry.
  if (!changed) return std::nullopt;
  return out;
}

}  // namespace

void URL::setEncodesInvalidCharacters(bool encodes) { encodesInvalidCharacters.store(encodes); }

std::optional<URL> URL::parse(std::string_view text) {
  if (auto url = parseAsItStands(text)) return url;
  if (!encodesInvalidCharacters.load()) return std::nullopt;
  const auto encoded = encodedInvalidCharacters(text);
  return encoded ? parseAsItStands(*encoded) : std::nullopt;
}

std::optional<URL> URL::parseAsItStands(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string copy(text);
  UriUriA uri;
  const char* errorPos = nullptr;
  // The whole text must parse: a NUL inside it is not a place to stop.
  if (uriParseSingleUriExA(&uri, copy.data(), copy.data() + copy.size(), &errorPos) != URI_SUCCESS) {
    return std::nullopt;
  }
  URL url;
  url.text_ = copy;
  url.scheme_ = range(uri.scheme);
  std::transform(url.scheme_.begin(), url.scheme_.end(), url.scheme_.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  url.host_ = range(uri.hostText);
  url.hasUserInfo_ = uri.userInfo.first != nullptr;
  url.hostIsIPLiteral_ = uri.hostData.ip6 != nullptr || uri.hostData.ipFuture.first != nullptr;
  url.port_ = range(uri.portText);
  // An empty query after '?' becomes an empty string, which differs from having no query at all.
  if (uri.query.first != nullptr) url.query_ = range(uri.query);
  std::string path;
  if (uri.absolutePath || (uri.hostText.first != nullptr && uri.pathHead != nullptr)) path = "/";
  bool first = true;
  for (UriPathSegmentA* seg = uri.pathHead; seg != nullptr; seg = seg->next) {
    if (!first) path += "/";
    path += range(seg->text);
    first = false;
  }
  url.path_ = percentDecode(path);
  url.encodedPath_ = std::move(path);
  uriFreeUriMembersA(&uri);
  return url;
}

std::optional<URL> URL::resolve(std::string_view reference) const {
  auto relative = parse(reference);
  if (!relative) return std::nullopt;
  // A reference with a scheme stands as written; one with an authority
  // takes only the scheme. Either keeps its own text (a serialisation would
  // rewrite an IPv6 host in full).
  if (!relative->scheme_.empty()) return relative;
  if (relative->text_.rfind("//", 0) == 0) return parseAsItStands(scheme_ + ":" + relative->text_);
  UriUriA base, ref, resolved;
  if (uriParseSingleUriExA(&base, text_.data(), text_.data() + text_.size(), nullptr) != URI_SUCCESS) {
    return std::nullopt;
  }
  const std::string& refText = relative->text_;
  std::optional<URL> result;
  if (uriParseSingleUriExA(&ref, refText.data(), refText.data() + refText.size(), nullptr) == URI_SUCCESS) {
    if (uriAddBaseUriA(&resolved, &ref, &base) == URI_SUCCESS) {
      int length = 0;
      if (uriToStringCharsRequiredA(&resolved, &length) == URI_SUCCESS) {
        // Room for the characters plus the terminating NUL; the string is then cut back at the
        // first NUL.
        std::string out(static_cast<std::size_t>(length) + 1, '\0');
        if (uriToStringA(out.data(), &resolved, length + 1, nullptr) == URI_SUCCESS) {
          out.resize(std::strlen(out.c_str()));
          result = parseAsItStands(out);
        }
      }
      uriFreeUriMembersA(&resolved);
    }
    uriFreeUriMembersA(&ref);
  }
  uriFreeUriMembersA(&base);
  return result;
}

URL URL::fileURL(const std::filesystem::path& path) {
  URL url;
  // A relative path is made absolute against the current directory, and "." and ".." are removed
  // lexically, without following links.
  const std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
  url.encodedPath_ = percentEncodePath(absolute);
  url.text_ = "file://" + url.encodedPath_;
  url.scheme_ = "file";
  url.path_ = absolute;
  return url;
}

std::string URL::lastPathComponent() const {
  if (encodedPath_.empty()) return {};
  // Trailing slashes are skipped, so for "/a/b/" end is at 'b' and the component is "b"; a path of
  // only slashes answers "/".
  size_t end = encodedPath_.find_last_not_of('/');
  if (end == std::string::npos) return "/";
  size_t start = encodedPath_.find_last_of('/', end);
  // With no slash before the last segment, as in the relative "x", the segment starts at 0.
  start = (start == std::string::npos) ? 0 : start + 1;
  return percentDecode(encodedPath_.substr(start, end - start + 1));
}

}  // namespace platform
