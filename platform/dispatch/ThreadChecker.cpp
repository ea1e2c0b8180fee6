#include "platform/dispatch/ThreadChecker.h"

#include <cctype>

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/MainQueue.h"

namespace platform {

std::string detail::entryName(std::string_view signature) {
  // The parameter list opens at the first '(' outside template arguments.
  int depth = 0;
  std::size_t open = std::string_view::npos;
  for (std::size_t i = 0; i < signature.size(); ++i) {
    const char c = signature[i];
    if (c == '<') ++depth;
    if (c == '>') --depth;
    if (c == '(' && depth == 0) {
      open = i;
      break;
    }
  }
  if (open == std::string_view::npos) return std::string(signature);
  // The name runs back to the space after the return type (none for
  // constructors and conversions), again outside template arguments.
  std::size_t start = open;
  depth = 0;
  while (start > 0) {
    const char c = signature[start - 1];
    if (c == '>') ++depth;
    if (c == '<') --depth;
    if ((c == ' ' || c == '*' || c == '&') && depth == 0) break;
    --start;
  }
  std::string_view name = signature.substr(start, open - start);
  // Namespaces are lower case, types upper case: drop the leading namespaces.
  for (std::size_t sep = name.find("::"); sep != std::string_view::npos && !name.empty() &&
                                          std::islower(static_cast<unsigned char>(name.front()));
       sep = name.find("::")) {
    name.remove_prefix(sep + 2);
  }
  return std::string(name);
}

void detail::checkOnMainThread(const char* function) {
  if (MainThread::isCurrent()) return;
  fatalError(entryName(function) + " is for the main thread only, called from another thread");
}

void detail::checkOffMainThread(const char* function) {
  if (!MainThread::isCurrent()) return;
  fatalError(entryName(function) + " must not be called from the main thread");
}

void SequenceChecker::check(const char* function) const {
  if (isCurrent()) return;
  fatalError(detail::entryName(function) + " is for " + label_ + " only, called from elsewhere");
}

}  // namespace platform
