/*
 * Setting a header first removes every header of that name, in any case, then appends the new one
 * last.
 */
#include "platform/net/URLRequest.h"

#include <strings.h>

#include <algorithm>

namespace platform {

void URLRequest::setValue(const std::string& value, const std::string& field) {
  std::erase_if(headers, [&](const auto& header) { return ::strcasecmp(header.first.c_str(), field.c_str()) == 0; });
  headers.emplace_back(field, value);
}

}  // namespace platform
