/*
 * Builds the view's SwiftUI body: a representable that makes the module's controller, and a
 * popToNative receiver that calls the stored dismiss action.
 */
#include "TessalyRN/ReactNativeView.h"

#include "TessalyRN/ReactNativeViewController.h"
#include "TessalyRN/ReactNativeViewRepresentable.h"

namespace tessaly {

std::shared_ptr<platform::ViewController> ReactNativeViewRepresentable::makeViewController() {
  return std::make_shared<ReactNativeViewController>(moduleName_, initialProps_, launchOptions_);
}

platform::swiftui::Body ReactNativeView::body() const {
  platform::swiftui::Body body;
  body.content = std::make_shared<ReactNativeViewRepresentable>(moduleName_, initialProps_, launchOptions_);
  // The dismiss action is copied when the body is built, so a later environment change reaches
  // only bodies built after it.
  body.receivers.push_back({kPopToNativeNotification, [dismiss = dismiss_](const platform::Notification&) { dismiss(); }});
  return body;
}

}  // namespace tessaly
