/*
 * Tests of the shared key-value store as seen from both sides. The host reads and writes through
 * BrownfieldState. JavaScript uses ExpoBrownfieldStateModule's getSharedState and
 * deleteSharedState, and the get and set functions of the returned shared object. The fixture
 * writes JavaScript module events and shared-object events into one trace, so tests can check the
 * order of the change event, host subscriber calls and the onKeyRecreated notice. Other tests
 * cover cancelled subscriptions, deleted keys, objects that outlive the registry or never join it,
 * which module the store reports across host create and destroy, and two stand-alone cases.
 */
#include <gtest/gtest.h>

#include "brownfield/BrownfieldState.h"
#include "brownfield/BrownfieldStateInternal.h"
#include "brownfield/ManifestProvider.h"
#include "tests/brownfield/BrownfieldFixture.h"

namespace tessaly {
namespace {

using platform::Json;

// The JavaScript side also hears every shared object's events; one trace
// keeps JavaScript events and host callbacks in the order they happened.
class BrownfieldStateTest : public ::testing::Test, protected testing::BrownfieldFixture {
protected:
  BrownfieldStateTest() {
    // Module events are traced as "name body". Shared-object events are traced as "Class#id name
    // arguments", the form tests rebuild with id().
    js_.listenToAllEvents([this](const platform::ModuleEvent& e) { trace_.push_back(e.name + " " + e.body.dump()); });
    objects_ = host_->addSharedObjectListener([this](const platform::SharedObjectEvent& e) {
      trace_.push_back(e.className + "#" + std::to_string(e.objectId) + " " + e.name + " " + e.arguments.dump());
    });
  }

  Json call(const std::string& function, Json args) {
    // Returns the resolved value, or the "pending" or "rejected: ..." text that returned() makes,
    // so a failure shows up in the comparison.
    return returned(js_.call("ExpoBrownfieldStateModule." + function, std::move(args)));
  }
  Json onObject(const Json& object, const std::string& function, Json args = Json::array()) {
    return returned(host_->callObjectFunction(object, function, std::move(args)));
  }
  // Reads the numeric id from a handle so that tests can build the "SharedState#id" prefix of the
  // object's trace entries.
  static std::uint64_t id(const Json& handle) { return *platform::SharedObjectRegistry::handleId(handle); }

  std::vector<std::string> trace_;
  // Keeps the shared-object listener registered for as long as the test object lives.
  platform::Subscription objects_;
};

TEST_F(BrownfieldStateTest, aKeyNeverSetReadsAsNothingAndASetKeyReadsBack) {
  EXPECT_FALSE(BrownfieldState::get("missing"));
  BrownfieldState::set("count", Json(5));
  EXPECT_EQ(BrownfieldState::get("count"), Json(5));
  // Setting nullopt clears the key, so get reports nothing, the same as for a key never set.
  BrownfieldState::set("count", std::nullopt);
  EXPECT_FALSE(BrownfieldState::get("count"));

  const Json handle = call("getSharedState", Json::array({"count"}));
  // The object for a key with no value reads back null.
  EXPECT_EQ(onObject(handle, "get"), nullptr);
  EXPECT_EQ(onObject(handle, "set", Json::array({{{"deep", Json::array({1, 2})}}})), nullptr);
  EXPECT_EQ(BrownfieldState::get("count"), Json({{"deep", Json::array({1, 2})}}));
  EXPECT_EQ(call("getSharedState", Json::array({"count"})), handle) << "one registered object per key";
  // set called with no argument stores no value, so the host then reads nothing.
  EXPECT_EQ(onObject(handle, "set", Json::array()), nullptr) << "an absent value is none";
  EXPECT_FALSE(BrownfieldState::get("count"));
}

TEST_F(BrownfieldStateTest, subscribersHearEachSetInOrderAfterTheChangeEvent) {
  const Json handle = call("getSharedState", Json::array({"theme"}));
  auto first = BrownfieldState::subscribe("theme", [this](const SharedValue& v) { trace_.push_back("first " + javaScriptValue(v).dump()); });
  auto second = BrownfieldState::subscribe("theme", [this](const SharedValue& v) { trace_.push_back("second " + javaScriptValue(v).dump()); });
  auto elsewhere = BrownfieldState::subscribe("other", [this](const SharedValue&) { trace_.push_back("other"); });
  BrownfieldState::set("theme", Json(1));
  const std::string object = "SharedState#" + std::to_string(id(handle));
  // The object's change event comes first, then the key's subscribers in subscription order; the
  // subscriber on "other" is never called.
  EXPECT_EQ(trace_, (std::vector<std::string>{object + R"( change [{"value":1}])", "first 1", "second 1"}));
}

TEST_F(BrownfieldStateTest, cancelledOrReleasedSubscriptionsHearNothing) {
  int heard = 0;
  // The returned subscription is discarded, so it is released at the end of this statement.
  BrownfieldState::subscribe("k", [&](const SharedValue&) { ++heard; });  // released at once
  auto cancelled = BrownfieldState::subscribe("k", [&](const SharedValue&) { heard += 10; });
  cancelled.cancel();
  // A second cancel is expected to do nothing.
  cancelled.cancel();
  BrownfieldState::set("k", Json(1));
  EXPECT_EQ(heard, 0);
}

TEST_F(BrownfieldStateTest, aSubscriberCancellingItselfStillLetsTheDeliveryFinish) {
  std::vector<std::string> heard;
  platform::combine::AnyCancellable self;
  // self is assigned after subscribe returns, and the listener cancels that same subscription
  // during its first call.
  self = BrownfieldState::subscribe("k", [&](const SharedValue& v) {
    heard.push_back("self " + v->dump());
    self.cancel();
  });
  auto after = BrownfieldState::subscribe("k", [&](const SharedValue& v) { heard.push_back("after " + v->dump()); });
  BrownfieldState::set("k", Json(1));
  BrownfieldState::set("k", Json(2));
  // Trace: the first set reaches self, then after; the second set reaches only after.
  EXPECT_EQ(heard, (std::vector<std::string>{"self 1", "after 1", "after 2"}));
}

TEST_F(BrownfieldStateTest, aDeletedKeyThatIsSetAgainIsAnnouncedOnce) {
  struct Case {
    const char* name;
    bool registeredBefore;
    bool setFromJavaScript;
  };
  const Case cases[] = {
      {"never registered, host set", false, false},
      {"registered, host set", true, false},
      {"registered, JavaScript set on a new object", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case's name doubles as its key, so state left by one case cannot affect the next.
    const std::string key = c.name;
    if (c.registeredBefore) BrownfieldState::set(key, Json("old"));
    // deleteKey returns the old value only when the key had one; a key never set gives nullopt.
    EXPECT_EQ(BrownfieldState::deleteKey(key), c.registeredBefore ? SharedValue(Json("old")) : std::nullopt);
    EXPECT_FALSE(BrownfieldState::get(key));
    const Json fresh = call("getSharedState", Json::array({key}));
    EXPECT_EQ(onObject(fresh, "get"), nullptr) << "a new object with no value";
    // Cleared here so that only notices caused by the sets below are counted.
    js_.clearEvents();
    if (c.setFromJavaScript) {
      onObject(fresh, "set", Json::array({2}));
    } else {
      BrownfieldState::set(key, Json(2));
    }
    // The second set after recreation must not announce again: exactly one onKeyRecreated,
    // carrying the key.
    BrownfieldState::set(key, Json(3));
    const auto notices = js_.events("ExpoBrownfieldStateModule", "onKeyRecreated");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].body, Json({{"key", key}}));
  }
}

TEST_F(BrownfieldStateTest, anObjectKeptAfterItsKeyWasDeletedStillWorks) {
  // The object is fetched before the key is deleted and is reused afterwards.
  const Json kept = call("getSharedState", Json::array({"k"}));
  onObject(kept, "set", Json::array({"before"}));
  std::vector<SharedValue> heard;
  auto subscription = BrownfieldState::subscribe("k", [&](const SharedValue& v) { heard.push_back(v); });
  EXPECT_EQ(call("deleteSharedState", Json::array({"k"})), "before");
  // The first delete returns the stored "before"; the second finds no key and returns null.
  EXPECT_EQ(call("deleteSharedState", Json::array({"k"})), nullptr);
  trace_.clear();
  js_.clearEvents();

  onObject(kept, "set", Json::array({"after"}));
  const std::string object = "SharedState#" + std::to_string(id(kept));
  // A set on the kept object still emits its change event, then announces the key as recreated,
  // and key subscribers hear it; yet host get stays empty.
  EXPECT_EQ(trace_, (std::vector<std::string>{object + R"( change [{"value":"after"}])", R"(onKeyRecreated {"key":"k"})"}));
  EXPECT_EQ(heard, (std::vector<SharedValue>{Json("after")}));
  EXPECT_EQ(onObject(kept, "get"), "after");
  EXPECT_FALSE(BrownfieldState::get("k")) << "the kept object is not registered";
}

TEST_F(BrownfieldStateTest, aConstructedObjectIsNeverRegistered) {
  BrownfieldState::set("k", Json("registered"));
  std::vector<SharedValue> heard;
  auto subscription = BrownfieldState::subscribe("k", [&](const SharedValue& v) { heard.push_back(v); });
  // Constructed through the class, not through getSharedState, with the same key "k".
  const Json made = returned(host_->construct("ExpoBrownfieldStateModule", "SharedState", Json::array({"k"})));
  ASSERT_TRUE(platform::SharedObjectRegistry::handleId(made)) << made.dump();
  EXPECT_NE(made, call("getSharedState", Json::array({"k"})));
  onObject(made, "set", Json::array({"made"}));
  EXPECT_EQ(heard, (std::vector<SharedValue>{Json("made")}));
  // The made object's set reaches key subscribers but leaves the registered value "registered"
  // unchanged, while the object itself reads "made".
  EXPECT_EQ(BrownfieldState::get("k"), Json("registered"));
  EXPECT_EQ(onObject(made, "get"), "made");

  struct Case {
    const char* name;
    std::shared_ptr<platform::PendingCall> call;
  };
  // Every call here is expected to complete at once with a rejection: missing or wrong-typed
  // constructor key, unknown class or function, an id no object has, or two arguments to set.
  const Case refused[] = {
      {"constructor without key", host_->construct("ExpoBrownfieldStateModule", "SharedState", Json::array())},
      {"constructor with a number", host_->construct("ExpoBrownfieldStateModule", "SharedState", Json::array({1}))},
      {"unknown class", host_->construct("ExpoBrownfieldStateModule", "Nope", Json::array({"k"}))},
      {"unknown function", host_->callObjectFunction(made, "reset", Json::array())},
      {"not a handle", host_->callObjectFunction(Json{{"$sharedObject", {{"id", 999}}}}, "get", Json::array())},
      {"too many arguments", host_->callObjectFunction(made, "set", Json::array({1, 2}))},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.call->outcome());
    EXPECT_EQ(c.call->outcome()->kind, platform::CallOutcome::Kind::Rejected);
  }
}

TEST_F(BrownfieldStateTest, theModuleIsTheStoresFromCreateToDestroy) {
  EXPECT_EQ(BrownfieldStateInternal::shared().expoModule(), stateModule_);
  // Destroying the host is expected to clear the store's module.
  host_->destroy();
  EXPECT_FALSE(BrownfieldStateInternal::shared().expoModule());
  BrownfieldState::deleteKey("k");
  // Delete then set with no module: the recreation notice is spent here, with no one to hear it.
  BrownfieldState::set("k", Json(1));
  js_.clearEvents();
  // The notice was consumed without a module: a new module hears nothing.
  auto later = platform::ModuleHost::make();
  later->registerModule(std::make_shared<ExpoBrownfieldStateModule>());
  platform::JavaScriptHandle js(later);
  js.listenToAllEvents();
  // This set is not a recreation, and the earlier notice is not replayed, so the new JavaScript
  // side records no events at all.
  BrownfieldState::set("k", Json(2));
  EXPECT_TRUE(js.events().empty());
}

TEST_F(BrownfieldStateTest, anOlderModulesDestroyLeavesTheNewerOne) {
  // A new host's module is made before the old host is destroyed.
  auto later = platform::ModuleHost::make();
  auto newer = std::make_shared<ExpoBrownfieldStateModule>();
  later->registerModule(newer);
  // The newer module registered before the old host is destroyed, and destroying the old host must
  // not clear it.
  host_->destroy();
  EXPECT_EQ(BrownfieldStateInternal::shared().expoModule(), newer);
  platform::JavaScriptHandle js(later);
  js.listenToAllEvents();
  BrownfieldState::set("k", Json(1));
  BrownfieldState::deleteKey("k");
  // Set, delete, set: the one recreation reaches the newer module as a single notice.
  BrownfieldState::set("k", Json(2));
  EXPECT_EQ(js.events("ExpoBrownfieldStateModule", "onKeyRecreated").size(), 1u);
}

TEST(SharedStateDeathTest, theNoArgumentInitialiserStops) {
  // Default construction is expected to end the process with this message; the parentheses are
  // escaped because EXPECT_DEATH takes a regular expression.
  EXPECT_DEATH(SharedState{}, "Use of unimplemented initializer 'init\\(\\)' for class 'TessalyRN.SharedState'");
}

TEST(ManifestProviderTest, completesAtOnceWithNothing) {
  int calls = 0;
  // The completion is expected to run synchronously, exactly once, with neither a manifest nor a
  // URL.
  ManifestProvider::fetchManifest(platform::URL::parse("https://example.com/manifest"),
                                  [&](const std::optional<Json>& manifest, const std::optional<platform::URL>& url) {
                                    ++calls;
                                    EXPECT_FALSE(manifest);
                                    EXPECT_FALSE(url);
                                  });
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tessaly
