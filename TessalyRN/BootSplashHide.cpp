/*
 * Holds back the boot splash's hide by swapping the boot-splash class's hide class method for one
 * that moves every request onto the main thread. There the request either calls the saved
 * implementation at once or sets a deadline and polls. The deadline also marks a request as
 * pending, so requests that arrive during a wait are dropped. Content is judged by rendering the
 * root view's other subviews into a tiny bitmap and counting its bright pixels.
 */
#include "TessalyRN/BootSplashHide.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "TessalyRN/Log.h"
#include "TessalyRN/VendorClasses.h"
#include "platform/coregraphics/BitmapContext.h"
#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/uikit/Layer.h"

namespace tessaly::BootSplashHide {
namespace {

// The bitmap is 16 x 32 = 512 pixels of 4 bytes (8-bit RGBA), so each row takes 64 bytes; a pixel
// is bright when any colour byte exceeds 24 of 255, and content needs 10 such pixels.
constexpr int kBitmapWidth = 16;
constexpr int kBitmapHeight = 32;
constexpr int kBytesPerRow = kBitmapWidth * 4;
constexpr int kBrightnessThreshold = 24;
constexpr int kMinimumBrightPixels = 10;

// Main thread only, so no lock.
struct State {
  std::weak_ptr<platform::View> rootView;
  std::optional<platform::MethodImplementation> replacedImplementation;
  std::shared_ptr<platform::RuntimeClass> bootSplashClass;
  std::optional<double> hideDeadline;
};

// Allocated once and never deleted, so the state outlives static destruction while main-queue
// blocks may still run.
State& state() {
  static auto* s = new State;
  return *s;
}

const std::string& hideSelector() {
  static const std::string selector = vendor::kBootSplashHide;
  return selector;
}

bool rootViewHasContent(const std::shared_ptr<platform::View>& root) {
  return hasDrawnContent(findLoadingView(*root), *root);
}

// Clears the deadline first, so a pending poll stops and a later request can be held back again;
// calls the saved hide only when installation found one.
void hideNow() {
  auto& s = state();
  s.hideDeadline.reset();
  if (s.replacedImplementation && s.bootSplashClass) (*s.replacedImplementation)(s.bootSplashClass, hideSelector(), {});
}

void pollHide();

void schedulePoll() {
  // 1/30 s, about 33.3 ms, converted from double seconds to the main queue's duration type.
  const auto interval = std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(kPollIntervalSeconds));
  platform::MainQueue::shared().postAfter(interval, [] {
    platform::assertMainThread();
    pollHide();
  });
}

// Returns at once when the deadline was cleared. Example: deadline 11.5 s of uptime and polls
// every ~33 ms gives at most about 45 polls before hiding anyway.
void pollHide() {
  auto& s = state();
  if (!s.hideDeadline) return;
  // A released root view counts as drawn: nothing is left to wait for.
  const auto root = s.rootView.lock();
  const bool drawn = root ? rootViewHasContent(root) : true;
  if (!drawn && platform::ProcessInfo::systemUptime() < *s.hideDeadline) {
    schedulePoll();
    return;
  }
  log(std::string("boot splash hides ") + (drawn ? "over RN's first screen" : "after its wait: RN drew nothing"));
  hideNow();
}

void handleHideRequest() {
  auto& s = state();
  // A second request must not reset the deadline or start a second poll chain.
  if (s.hideDeadline) return;  // one request is already held back
  const auto root = s.rootView.lock();
  if (!root || rootViewHasContent(root)) {
    hideNow();
    return;
  }
  log("boot splash stays: RN has drawn nothing yet");
  // Example: at uptime 10.0 s the hide happens by 11.5 s at the latest.
  s.hideDeadline = platform::ProcessInfo::systemUptime() + kMaxWaitSeconds;
  schedulePoll();
}

void interceptedHide() {
  // The replacement may run on any thread; state is touched only on main, either directly or
  // through a posted block.
  if (platform::MainThread::isCurrent()) {
    platform::assertMainThread();
    handleHideRequest();
    return;
  }
  platform::MainQueue::shared().post([] {
    platform::assertMainThread();
    handleHideRequest();
  });
}

}  // namespace

void installHideInterception(const std::shared_ptr<platform::View>& rootView) {
  CHECK_ON_MAIN_THREAD();
  auto& s = state();
  // Stored before the early return, so a later call updates the root view while the first
  // replacement stays in place.
  s.rootView = rootView;
  if (s.replacedImplementation) return;
  auto cls = platform::ClassRegistry::lookup(vendor::kBootSplashClass);
  auto current = cls ? cls->classMethod(hideSelector()) : std::nullopt;
  // Without the class or its method nothing is replaced, and hides go straight through.
  if (!current) {
    log(std::string("+[") + vendor::kBootSplashClass + " " + hideSelector() +
        "] is missing: the boot splash hides when React Native asks");
    return;
  }
  s.bootSplashClass = cls;
  s.replacedImplementation = std::move(current);
  // Receiver, selector and arguments are ignored and the answer is empty; the real hide comes
  // later through hideNow.
  cls->replaceClassMethod(hideSelector(), [](const auto&, const auto&, const auto&) -> std::any {
    interceptedHide();
    return {};
  });
}

std::shared_ptr<platform::View> findLoadingView(const platform::View& rootView) {
  const std::any answer = rootView.valueForKey("loadingView");
  // The pointer form of any_cast needs this exact type; any other answer, or none, gives null.
  if (const auto* view = std::any_cast<std::shared_ptr<platform::View>>(&answer)) return *view;
  return nullptr;
}

bool hasDrawnContent(const std::shared_ptr<platform::View>& loadingView, const platform::View& rootView) {
  if (!loadingView || loadingView->isHidden()) return true;
  const auto bounds = rootView.bounds();
  // The negated comparisons also reject NaN, not only zero or negative sizes.
  if (!(bounds.width > 0) || !(bounds.height > 0)) return true;
  auto context = platform::BitmapContext::make(kBitmapWidth, kBitmapHeight, 8, kBytesPerRow,
                                               platform::ColorSpace::DeviceRGB,
                                               platform::BitmapAlpha::PremultipliedLast);
  if (!context) return true;
  // Maps the root's bounds onto 16 x 32; for 390 x 844 points the scales are about 0.041 and
  // 0.038.
  context->scaleCTM(kBitmapWidth / bounds.width, kBitmapHeight / bounds.height);
  for (const auto& subview : rootView.subviews()) {
    // The boot splash's own pixels must never count as content.
    if (subview == loadingView || subview->isHidden()) continue;
    context->saveGState();
    // Each subview is drawn at its own frame origin within the root.
    context->translateCTM(subview->frame().x, subview->frame().y);
    subview->layer().renderInContext(*context);
    context->restoreGState();
  }
  const std::uint8_t* pixels = context->data();
  if (!pixels) return true;
  int bright = 0;
  for (int y = 0; y < kBitmapHeight; ++y) {
    for (int x = 0; x < kBitmapWidth; ++x) {
      const std::uint8_t* p = pixels + y * kBytesPerRow + 4 * x;
      // With premultiplied alpha, transparent pixels have zero colour and count as dark; alpha
      // itself is not read.
      if (std::max({p[0], p[1], p[2]}) > kBrightnessThreshold) ++bright;
    }
  }
  return bright >= kMinimumBrightPixels;
}

}  // namespace tessaly::BootSplashHide
