#pragma once
// React Native's notification names. Content-did-appear is posted on the
// default notification center, with the root view as object, when a root
// view first shows content (RootView::contentDidAppear()).
namespace platform {

inline constexpr const char* kReactContentDidAppearNotification = "RCTContentDidAppearNotification";

}  // namespace platform
