#pragma once
// The records that the module's functions resolve with. toValue() gives the
// JavaScript object, with absent fields left out. A record made with no
// arguments has every optional field absent and isSuccess false.
#include <optional>
#include <string>

#include "platform/modulehost/CallOutcome.h"

namespace tessaly {

namespace detail {
template <class T>
void putIfSet(platform::Value& object, const char* key, const std::optional<T>& field) {
  if (field) object[key] = *field;
}
}  // namespace detail

// "start" and "update" answer with one, "stop" with the other; both carry
// the activity id on success and a message otherwise.
template <class Tag>
struct ActivityIdResult {
  std::optional<std::string> id;
  std::optional<std::string> message;
  bool isSuccess = false;

  static ActivityIdResult success(std::string id) { return {std::move(id), std::nullopt, true}; }
  static ActivityIdResult failure(std::string message) { return {std::nullopt, std::move(message), false}; }

  platform::Value toValue() const {
    platform::Value object{{"isSuccess", isSuccess}};
    detail::putIfSet(object, "id", id);
    detail::putIfSet(object, "message", message);
    return object;
  }
};

using StartActivityReturnType = ActivityIdResult<struct StartActivityTag>;
using StopActivityReturnType = ActivityIdResult<struct StopActivityTag>;

struct ActivitySaveImageResponse {
  std::optional<std::string> path;
  std::optional<std::string> message;
  bool isSuccess = false;

  platform::Value toValue() const {
    platform::Value object{{"isSuccess", isSuccess}};
    detail::putIfSet(object, "path", path);
    detail::putIfSet(object, "message", message);
    return object;
  }
};

struct ActivityScreenBrightnessResponse {
  std::optional<double> brightness;
  std::optional<std::string> message;
  bool isSuccess = false;

  platform::Value toValue() const {
    platform::Value object{{"isSuccess", isSuccess}};
    detail::putIfSet(object, "brightness", brightness);
    detail::putIfSet(object, "message", message);
    return object;
  }
};

}  // namespace tessaly
