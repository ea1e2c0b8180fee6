#pragma once
// React Native's linking for URLs and user activities, as a recording
// stand-in: every call is recorded (URL and options, or the activity's type
// and web-page URL and whether a restoration handler came along) and
// answered with a settable Boolean, true unless set otherwise. The
// restoration handler is never called. Safe from any thread.
#include <optional>
#include <string>

#include "platform/foundation/CallRecorder.h"
#include "platform/uikit/UIKitTypes.h"

namespace platform {

struct LinkingCall {
  enum class Kind { OpenURL, ContinueUserActivity };
  Kind kind = Kind::OpenURL;
  std::string url;              // the URL, or the activity's web-page URL ("" without one)
  Json options = Json::object();  // open-URL options
  std::string activityType;
  bool hadRestorationHandler = false;
};

class Linking {
public:
  static bool openURL(Application& app, const URL& url, const OpenURLOptions& options);
  static bool continueUserActivity(Application& app, const UserActivity& activity, const RestorationHandler& handler);

  static void setOpenURLAnswer(bool answer);
  static void setContinueUserActivityAnswer(bool answer);
  static CallRecorder<LinkingCall>& calls();
};

}  // namespace platform
