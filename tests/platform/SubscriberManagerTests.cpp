/*
 * Tests how AppDelegateSubscriberManager combines the answers of the registered subscribers for
 * one application call. Scripted answers a call only when a value for it is set and otherwise
 * falls back to the base subscriber. It logs its name for each call it answers, so tests see both
 * the combined result and which subscribers were asked. Subscribers added through add stay
 * registered for the rest of a test, so the table-driven tests switch earlier subscribers back to
 * not answering before each case.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/modulehost/AppDelegateSubscriberManager.h"
#include "platform/modulehost/AppDelegateSubscriberRegistry.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/uikit/Application.h"

namespace platform {
namespace {

using Manager = AppDelegateSubscriberManager;

// Answers only what it is given an answer for; records every call it answers.
class Scripted final : public AppDelegateSubscriber {
public:
  Scripted(std::string name, std::vector<std::string>& calls) : name_(std::move(name)), calls_(calls) {}

  std::optional<bool> openURLAnswer;
  std::optional<InterfaceOrientationMask> mask;
  std::optional<BackgroundFetchResult> fetchResult;  // handed to the handler when set
  bool answersFetch = false;
  // Number of times performFetch calls its handler, used to show that repeated calls of one
  // handler count once.
  int handlerCallsPerFetch = 1;
  // An empty outer optional means no answer; an empty inner one means an answer with no objects.
  std::optional<std::optional<RestorableObjects>> restored;

  bool openURL(Application& app, const URL& url, const OpenURLOptions& options) override {
    // With no scripted answer the base subscriber's behavior applies, and no call is logged.
    if (!openURLAnswer) return AppDelegateSubscriber::openURL(app, url, options);
    calls_.push_back(name_);
    return *openURLAnswer;
  }
  InterfaceOrientationMask supportedInterfaceOrientations(Application& app,
                                                          const std::shared_ptr<Window>& window) override {
    if (!mask) return AppDelegateSubscriber::supportedInterfaceOrientations(app, window);
    calls_.push_back(name_);
    return *mask;
  }
  void performFetch(Application& app, FetchCompletion done) override {
    if (!answersFetch) return AppDelegateSubscriber::performFetch(app, std::move(done));
    calls_.push_back(name_);
    if (fetchResult) {
      for (int i = 0; i < handlerCallsPerFetch; ++i) done(*fetchResult);
    } else {
      // With no result set, the handler is kept so a test can call it later; until then it holds
      // back the combined completion.
      pendingFetch = std::move(done);
    }
  }
  bool continueUserActivity(Application& app, const UserActivity& activity, RestorationHandler handler) override {
    if (!restored) return AppDelegateSubscriber::continueUserActivity(app, activity, std::move(handler));
    // Calls the handler at once and logs no name.
    handler(*restored);
    return false;
  }

  FetchCompletion pendingFetch;

private:
  const std::string name_;
  std::vector<std::string>& calls_;
};

class SubscriberManagerTest : public ::testing::Test {
protected:
  // Registers a new subscriber in the shared registry, writing into the fixture's calls log.
  std::shared_ptr<Scripted> add(const std::string& name) {
    auto s = std::make_shared<Scripted>(name, calls_);
    AppDelegateSubscriberRegistry::registerSubscriber(s);
    return s;
  }

  testing::TestEnvironment env_;
  std::vector<std::string> calls_;
  Application& app_ = Application::shared();
};

TEST_F(SubscriberManagerTest, booleanIsAnyTrueAndEveryAnsweringSubscriberIsCalled) {
  struct Case {
    std::vector<std::optional<bool>> answers;  // none: does not answer
    bool expected;
    std::vector<std::string> called;
  };
  // Each case adds subscribers s0, s1 and so on in order, and nullopt means that subscriber does
  // not answer. Every answering subscriber is called even after one returns true: in the true,
  // false case both s0 and s1 are called.
  const Case cases[] = {
      {{}, false, {}},
      {{std::nullopt, std::nullopt}, false, {}},
      {{false, false}, false, {"s0", "s1"}},
      {{true, false}, true, {"s0", "s1"}},
      {{std::nullopt, false, true}, true, {"s1", "s2"}},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(run);
    // Earlier cases' subscribers stay in the chain; silence them.
    for (int i = 0; i < static_cast<int>(c.answers.size()); ++i) {
      // Names repeat across cases, but each case's subscribers are new objects, added after the
      // silenced ones.
      add("s" + std::to_string(i))->openURLAnswer = c.answers[i];
    }
    calls_.clear();
    EXPECT_EQ(Manager::openURL(app_, *URL::parse("x://y"), Json::object()), c.expected);
    EXPECT_EQ(calls_, c.called);
    // Leave only non-answering subscribers behind for the next case.
    for (auto& s : AppDelegateSubscriberRegistry::subscribers()) {
      // The cast relies on every subscriber in the registry being a Scripted that this test added.
      std::static_pointer_cast<Scripted>(s)->openURLAnswer.reset();
    }
    ++run;
  }
}

TEST_F(SubscriberManagerTest, orientationIsTheFirstAnsweringMaskOrThePhonesDefault) {
  auto a = add("a");
  // With only a, which does not answer, the result is kOrientationAllButUpsideDown.
  EXPECT_EQ(Manager::supportedInterfaceOrientations(app_, nullptr), kOrientationAllButUpsideDown);
  auto b = add("b");
  b->mask = kOrientationLandscape;
  auto c = add("c");
  c->mask = kOrientationPortrait;
  EXPECT_EQ(Manager::supportedInterfaceOrientations(app_, nullptr), kOrientationLandscape);
  // The manager stops at the first answering mask, b, so c is never asked.
  EXPECT_EQ(calls_, std::vector<std::string>{"b"});
}

TEST_F(SubscriberManagerTest, completionRunsOnceAfterEveryAnsweringSubscriberWithTheCombinedResult) {
  struct Case {
    std::vector<BackgroundFetchResult> results;
    BackgroundFetchResult expected;
  };
  using R = BackgroundFetchResult;
  // The expected combination is NewData if any subscriber got new data, otherwise Failed if any
  // failed, otherwise NoData; for example Failed, NewData, NoData gives NewData.
  const Case cases[] = {
      {{R::NoData, R::NoData}, R::NoData},
      {{R::NoData, R::Failed}, R::Failed},
      {{R::Failed, R::NewData, R::NoData}, R::NewData},
  };
  std::vector<std::shared_ptr<Scripted>> all;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.expected));
    // Subscribers from earlier cases stop answering, so each case combines only its own results.
    for (auto& s : all) s->answersFetch = false;
    for (auto r : c.results) {
      auto s = add("s");
      s->answersFetch = true;
      s->fetchResult = r;
      s->handlerCallsPerFetch = 2;  // a second call of one handler counts once
      all.push_back(s);
    }
    std::vector<R> delivered;
    Manager::performFetch(app_, [&](R r) { delivered.push_back(r); });
    // Exactly one delivery, even though every handler was called twice.
    EXPECT_EQ(delivered, std::vector<R>{c.expected});
  }
}

TEST_F(SubscriberManagerTest, aSubscriberThatHasNotCalledItsHandlerHoldsTheCallerBack) {
  auto quick = add("quick");
  quick->answersFetch = true;
  quick->fetchResult = BackgroundFetchResult::NoData;
  auto slow = add("slow");
  slow->answersFetch = true;
  add("silent");
  std::vector<BackgroundFetchResult> delivered;
  Manager::performFetch(app_, [&](BackgroundFetchResult r) { delivered.push_back(r); });
  // quick has answered and silent does not answer, but slow's handler is still pending, so nothing
  // has been delivered yet.
  EXPECT_TRUE(delivered.empty());
  slow->pendingFetch(BackgroundFetchResult::NewData);
  // NoData from quick and NewData from slow combine to NewData, delivered once slow answers.
  EXPECT_EQ(delivered, std::vector<BackgroundFetchResult>{BackgroundFetchResult::NewData});
}

TEST_F(SubscriberManagerTest, withNoAnsweringSubscriberTheHandlerIsNeverCalled) {
  add("silent");
  int calls = 0;
  Manager::performFetch(app_, [&](BackgroundFetchResult) { ++calls; });
  Manager::handleEventsForBackgroundURLSession(app_, "id", [&] { ++calls; });
  Manager::performActionForShortcutItem(app_, ShortcutItem{"t", "", Json::object()}, [&](bool) { ++calls; });
  env_.settle();
  // None of the three completions is called when no subscriber answers.
  EXPECT_EQ(calls, 0);
}

TEST_F(SubscriberManagerTest, restorableObjectsAreJoinedAndNoneWhenEveryoneGaveNone) {
  auto object = std::make_shared<RuntimeObject>();
  struct Case {
    std::vector<std::optional<RestorableObjects>> given;
    std::optional<std::size_t> expectedCount;
  };
  const Case cases[] = {
      {{std::nullopt, std::nullopt}, std::nullopt},
      {{RestorableObjects{object}, std::nullopt, RestorableObjects{object, object}}, 3},
  };
  std::vector<std::shared_ptr<Scripted>> all;
  for (const auto& c : cases) {
    for (auto& s : all) s->restored.reset();
    for (const auto& g : c.given) {
      auto s = add("r");
      s->restored = g;
      all.push_back(s);
    }
    std::vector<std::optional<std::size_t>> delivered;
    Manager::continueUserActivity(app_, UserActivity{"web", std::nullopt, Json::object()}, [&](std::optional<RestorableObjects> objects) {
      delivered.push_back(objects ? std::optional<std::size_t>(objects->size()) : std::nullopt);
    });
    // The handler is called once, with the joined result.
    EXPECT_EQ(delivered, std::vector<std::optional<std::size_t>>{c.expectedCount});
  }
}

}  // namespace
}  // namespace platform
