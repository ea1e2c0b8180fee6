#pragma once
// What the platform's libcurl transfers (data tasks and downloads) share:
// the URL error for a libcurl result, and seconds as libcurl's milliseconds.
#include <curl/curl.h>

#include "platform/foundation/Error.h"

namespace platform {

// `detail` is libcurl's error buffer (may be empty).
Error urlErrorForCurlCode(CURLcode code, const char* detail);
// At least 1 ms (0 means "no limit" to libcurl), at most about 23 days.
long curlMilliseconds(double seconds);

}  // namespace platform
