/*
 * Implements the boot splash: a runtime class whose show and hide class methods put a storyboard's
 * view over a root view and take it away again, plus a JavaScript module whose hide calls the
 * class method by name. The shown view and root view are kept weakly in one shared state. The
 * JavaScript promises waiting for a hide are kept in the same state under a mutex. hideOnMain
 * clears the views and settles every waiting promise with true.
 */
#include "platform/vendors/BootSplashComponent.h"

#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/ThreadChecker.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/locking/Mutex.h"
#include "platform/modulehost/ModuleException.h"
#include "platform/reactnative/RootView.h"

namespace platform {
namespace {

struct State {
  // Main thread only.
  std::weak_ptr<View> shown;
  // The root view the splash was shown on, kept weakly so that hide can clear that root view's
  // loading view.
  std::weak_ptr<RootView> rootView;

  Mutex mutex;
  // Promises of JavaScript hide calls not yet settled; filled on the module's queue and drained on
  // the main thread, hence the lock.
  std::vector<Promise> pending GUARDED_BY(mutex);
};

State& state() {
  // Never deleted, so the state stays valid for the whole run.
  static auto* s = new State;
  return *s;
}

// Reads a colour object whose keys are all optional. A missing key keeps ColorRGBA's value for it.
// Any present key that is not a number in 0...1 rejects the whole colour: {"red": 0.5} sets red to
// 0.5, and {"red": 2} gives nullopt.
std::optional<ColorRGBA> colorFrom(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  ColorRGBA color;
  double* parts[] = {&color.red, &color.green, &color.blue, &color.alpha};
  const char* names[] = {"red", "green", "blue", "alpha"};
  for (int i = 0; i < 4; ++i) {
    auto it = value.find(names[i]);
    if (it == value.end()) continue;
    if (!it->is_number()) return std::nullopt;
    const double component = it->get<double>();
    // Written as a negated range test, so a NaN component is rejected too.
    if (!(component >= 0 && component <= 1)) return std::nullopt;
    *parts[i] = component;
  }
  return color;
}

std::optional<Rect> frameFrom(const Json& value) {
  // Exactly four numbers make a rect in x, y, width, height order: [0, 0, 100, 50] becomes Rect{0,
  // 0, 100, 50}; three numbers, or a string among them, give nullopt.
  if (!value.is_array() || value.size() != 4) return std::nullopt;
  for (const auto& n : value) {
    if (!n.is_number()) return std::nullopt;
  }
  return Rect{value[0].get<double>(), value[1].get<double>(), value[2].get<double>(), value[3].get<double>()};
}

void show(const std::string& storyboardName, const std::shared_ptr<RootView>& rootView) {
  auto url = Bundle::main().urlForResource(storyboardName, "storyboardc");
  if (!url || !rootView) return;
  auto text = FileManager::readFile(url->filePath());
  if (!text) return;
  auto& s = state();
  // A second show removes the first splash view before adding the new one.
  if (auto former = s.shown.lock()) former->removeFromSuperview();
  auto view = BootSplashComponent::viewFromStoryboard(*text, rootView->bounds());
  rootView->addSubview(view);
  rootView->setLoadingView(view);
  // Weak, so this state never keeps a removed view or a released root view alive.
  s.shown = view;
  s.rootView = rootView;
}

void hideOnMain() {
  auto& s = state();
  bool removed = false;
  if (auto view = s.shown.lock()) {
    view->removeFromSuperview();
    removed = true;
  }
  // The root's loading view is cleared only while it is still this splash view; a loading view set
  // by something else is kept.
  if (auto root = s.rootView.lock(); root && root->loadingView() == s.shown.lock()) root->setLoadingView(nullptr);
  s.shown.reset();
  s.rootView.reset();
  // The pending promises are swapped out under the lock and resolved after it is released, so a
  // promise's continuation can add a new hide request without deadlocking.
  std::vector<Promise> settled;
  {
    MutexLock lock(s.mutex);
    settled.swap(s.pending);
  }
  // Recorded before any promise settles; removed is false when nothing was shown, but waiting
  // promises still resolve.
  BootSplashComponent::hides().record(removed);
  for (const auto& promise : settled) promise.resolve(true);
}

}  // namespace

// Starts from a white view of the given bounds and returns it unchanged whenever the text is not a
// JSON object.
std::shared_ptr<View> BootSplashComponent::viewFromStoryboard(const std::string& text, Rect bounds) {
  auto view = View::make(bounds);
  view->setBackgroundColor(ColorRGBA{1, 1, 1, 1});
  // A NUL byte ends no JSON text, whatever the reader makes of it.
  if (text.find('\0') != std::string::npos) return view;
  auto description = parseJson(text);
  if (!description || !description->is_object()) return view;
  if (auto it = description->find("backgroundColor"); it != description->end()) {
    if (auto color = colorFrom(*it)) view->setBackgroundColor(*color);
  }
  if (auto it = description->find("subviews"); it != description->end() && it->is_array()) {
    for (const auto& entry : *it) {
      if (!entry.is_object()) continue;
      // A subview entry without a valid frame is skipped entirely.
      auto frame = entry.contains("frame") ? frameFrom(entry["frame"]) : std::nullopt;
      if (!frame) continue;
      auto subview = View::make(*frame);
      if (entry.contains("backgroundColor")) subview->setBackgroundColor(colorFrom(entry["backgroundColor"]));
      view->addSubview(subview);
    }
  }
  return view;
}

std::shared_ptr<RuntimeClass> BootSplashComponent::registerClass() {
  auto cls = ClassRegistry::registerClass(kClassName);
  // Fewer than two arguments, or arguments of other types, do nothing. A view that is not a
  // RootView casts to null, and show() then returns without effect.
  cls->addClassMethod(kShowSelector, [](const auto&, const auto&, const MethodArguments& args) -> std::any {
    if (args.size() < 2) return {};
    const auto* name = std::any_cast<std::string>(&args[0]);
    const auto* view = std::any_cast<std::shared_ptr<View>>(&args[1]);
    if (name && view) show(*name, std::dynamic_pointer_cast<RootView>(*view));
    return {};
  });
  cls->addClassMethod(kHideSelector, [](const auto&, const auto&, const auto&) -> std::any {
    // On the main thread the hide runs at once; from any other thread it is posted and the method
    // returns before it happens.
    if (MainThread::isCurrent()) {
      hideOnMain();
    } else {
      MainQueue::shared().post(hideOnMain);
    }
    return {};
  });
  return cls;
}

std::shared_ptr<View> BootSplashComponent::shownView() {
  CHECK_ON_MAIN_THREAD();
  return state().shown.lock();
}

CallRecorder<bool>& BootSplashComponent::hides() {
  static auto* recorder = new CallRecorder<bool>;
  return *recorder;
}

namespace {

class BootSplashModule final : public Module {
public:
  ModuleDefinition definition() override {
    ModuleDefinition d(BootSplashComponent::kModuleName);
    d.asyncFunction(BootSplashComponent::kHideFunction, {}, [](const Arguments&, Promise promise) {
      auto cls = ClassRegistry::lookup(BootSplashComponent::kClassName);
      // With the class unregistered, or without a hide method, the promise is rejected and never
      // queued.
      auto hide = cls ? cls->classMethod(BootSplashComponent::kHideSelector) : std::nullopt;
      if (!hide) {
        promise.reject("ERR_BOOTSPLASH", "the boot splash is not available");
        return;
      }
      {
        auto& s = state();
        MutexLock lock(s.mutex);
        // Queued before the method is called, so even a hide that runs synchronously on this
        // thread settles this promise.
        s.pending.push_back(promise);
      }
      // By name, as JavaScript's request reaches the class: whoever replaced
      // the method sees it.
      (*hide)(cls, BootSplashComponent::kHideSelector, {});
    });
    return d;
  }
};

}  // namespace

ModuleClass BootSplashComponent::moduleClass() {
  // The factory makes a new module object each time it is called.
  return {"RNBootSplashModule", [] { return std::make_shared<BootSplashModule>(); }};
}

}  // namespace platform
