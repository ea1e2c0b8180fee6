/*
 * Tests the lifecycle of ReactNativeHostManager. initialize builds one factory and delegate, and
 * the first loadView reuses them, or builds its own when initialize was not called. Each later
 * load cleans up the previous instance and builds a new one. Every start runs module "main", while
 * the requested module name and options go to the root view. ProbeProvider, registered in SetUp
 * under the framework's provider class name, counts the providers made and the module destroy
 * hooks run. Other tests reach the manager through ClassRegistry runtime messages and check the
 * fatal messages for a missing bundle, wrong argument types and a load after cleanup.
 */
#include <gtest/gtest.h>

#include <regex>

#include "TessalyRN/LoadViewError.h"
#include "TessalyRN/ReactNativeDelegate.h"
#include "TessalyRN/ReactNativeHostManager.h"
#include "TessalyRN/TessalyRNReactNativeDelegate.h"
#include "platform/foundation/Sandbox.h"
#include "platform/modulehost/ModuleHost.h"
#include "platform/modulehost/ModulesProvider.h"
#include "platform/reactnative/RootView.h"
#include "platform/testing/TestEnvironment.h"
#include "tests/TessalyRN/Fakes.h"

namespace tessaly {
namespace {

using platform::Json;
using Lines = std::vector<std::string>;

// EXPECT_DEATH treats its message as a regex, so each special character gets a backslash ("$&" is
// the whole match); for example "main.jsbundle" becomes "main\.jsbundle" and then matches only the
// literal dot.
std::string literal(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// A provider whose one module records its destroy hook.
int providersMade = 0;
// Incremented by ProbeModule's destroy hook, so a rise shows the previous module host was torn
// down.
int modulesDestroyed = 0;

// Registers under the name "Probe" with an onDestroy hook that counts each teardown.
class ProbeModule final : public platform::Module {
public:
  platform::ModuleDefinition definition() override {
    platform::ModuleDefinition d("Probe");
    d.onDestroy([] { ++modulesDestroyed; });
    return d;
  }
};

class ProbeProvider final : public platform::ModulesProvider {
public:
  // Each construction counts, so tests can see how many times the provider class was looked up and
  // instantiated.
  ProbeProvider() { ++providersMade; }
  std::vector<platform::ModuleClass> getModuleClasses() override {
    return {{"ProbeModule", [] { return std::make_shared<ProbeModule>(); }}};
  }
  std::vector<platform::SubscriberClass> getAppDelegateSubscribers() override { return {}; }
};

class HostManagerTest : public ::testing::Test {
protected:
  // Registering ProbeProvider under the framework's provider class name makes every lookup of that
  // name produce a counting probe.
  void SetUp() override {
    testing::writeFile(platform::Sandbox::frameworkBundle() / "main.jsbundle");
    platform::ClassRegistry::registerClass(platform::kModulesProviderClassName,
                                           [] { return std::make_shared<ProbeProvider>(); });
  }

  platform::testing::TestEnvironment env_;
  // Declared after env_, so the manager is built inside the test environment.
  ReactNativeHostManager manager_;
};

// A load without initialize builds an instance itself; the start still runs "main", with no window
// and no launch options, while "Reader" and its props go only to the root view.
TEST_F(HostManagerTest, loadWithoutInitializeBuildsItsOwnInstanceAndStartsMain) {
  auto view = manager_.loadView("Reader", Json{{"seriesId", 7}}, std::nullopt);

  auto root = std::dynamic_pointer_cast<platform::RootView>(view);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->moduleName(), "Reader");
  EXPECT_EQ(root->initialProperties(), (Json{{"seriesId", 7}}));
  EXPECT_FALSE(root->launchOptions());
  auto starts = platform::ReactNativeFactory::starts().calls();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].moduleName, "main");
  EXPECT_FALSE(starts[0].hadWindow);
  EXPECT_FALSE(starts[0].launchOptions);
  EXPECT_EQ(starts[0].bundleURL->lastPathComponent(), "main.jsbundle");
  // After this load the manager no longer counts as on its first load, and it was never marked
  // initialized.
  EXPECT_FALSE(manager_.firstLoad());
  EXPECT_FALSE(manager_.firstLoadInitialized());
  EXPECT_EQ(providersMade, 1);  // only the module host's own lookup
}

// The second initialize makes no new provider and keeps the same factory; the delegate is the
// plain ReactNativeDelegate, not the TessalyRN subclass, and nothing is started.
TEST_F(HostManagerTest, initializeRunsOncePerProcessWithAPlainDelegate) {
  manager_.initialize();
  auto factory = manager_.reactNativeFactory();
  manager_.initialize();

  EXPECT_EQ(providersMade, 1);
  EXPECT_EQ(manager_.reactNativeFactory(), factory);
  EXPECT_TRUE(manager_.firstLoad());
  EXPECT_TRUE(manager_.firstLoadInitialized());
  ASSERT_TRUE(manager_.reactNativeDelegate());
  EXPECT_TRUE(std::dynamic_pointer_cast<ReactNativeDelegate>(manager_.reactNativeDelegate()));
  EXPECT_FALSE(std::dynamic_pointer_cast<TessalyRNReactNativeDelegate>(manager_.reactNativeDelegate()));
  EXPECT_TRUE(manager_.reactNativeDelegate()->dependencyProvider());
  EXPECT_EQ(factory->delegate(), manager_.reactNativeDelegate());
  EXPECT_TRUE(platform::ReactNativeFactory::starts().calls().empty());
}

// In brownfield mode the host's provider comes first in the module host's
// lookup; initialize makes the framework's own all the same.
TEST_F(HostManagerTest, initializeMakesTheFrameworksProviderAlsoWhenTheHostHasOne) {
  // Counts host-provider constructions apart from ProbeProvider's counter.
  static int hostProvidersMade = 0;
  struct HostProvider final : platform::ModulesProvider {
    HostProvider() { ++hostProvidersMade; }
    std::vector<platform::ModuleClass> getModuleClasses() override { return {}; }
    std::vector<platform::SubscriberClass> getAppDelegateSubscribers() override { return {}; }
  };
  testing::writeFile(platform::Sandbox::mainBundle() / "Info.json", R"({"CFBundleName": "Tessaly"})");
  // With CFBundleName "Tessaly" the host's provider name "Tessaly.ExpoModulesProvider" is first in
  // the lookup order.
  ASSERT_EQ(platform::modulesProviderClassNames().front(), "Tessaly.ExpoModulesProvider");
  platform::ClassRegistry::registerClass("Tessaly.ExpoModulesProvider", [] { return std::make_shared<HostProvider>(); });
  manager_.initialize();
  // Removed right after the call so the host registration does not outlive this test.
  platform::ClassRegistry::unregisterClass("Tessaly.ExpoModulesProvider");
  EXPECT_EQ(providersMade, 1);
  EXPECT_EQ(hostProvidersMade, 0);
}

// The first load keeps initialize's factory; the second tears down its host (destroy hook count 0
// to 1) and builds a new factory and module host before starting "main" again.
TEST_F(HostManagerTest, everyLoadAfterTheFirstDropsTheHostAndRebuilds) {
  manager_.initialize();
  auto first = manager_.reactNativeFactory();
  manager_.loadView("main", std::nullopt, std::nullopt);
  EXPECT_EQ(manager_.reactNativeFactory(), first);
  auto firstRootViews = first->rootViewFactory();
  ASSERT_TRUE(firstRootViews->reactHost());
  auto firstModuleHost = platform::ModuleHost::current();
  ASSERT_TRUE(firstModuleHost);
  EXPECT_EQ(modulesDestroyed, 0);

  auto view = manager_.loadView("Other", std::nullopt, Json{{"k", true}});

  EXPECT_FALSE(firstRootViews->reactHost());
  // Checks that the key-value view of the old root-view factory also lost its host, not just the
  // accessor.
  EXPECT_FALSE(firstRootViews->valueForKey("_reactHost").has_value());
  EXPECT_EQ(modulesDestroyed, 1);
  EXPECT_NE(manager_.reactNativeFactory(), first);
  EXPECT_NE(platform::ModuleHost::current(), firstModuleHost);
  auto starts = platform::ReactNativeFactory::starts().calls();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1].moduleName, "main");
  EXPECT_FALSE(starts[1].hadWindow);
  EXPECT_FALSE(starts[1].launchOptions);  // the load's launch options go to the view only
  auto root = std::dynamic_pointer_cast<platform::RootView>(view);
  EXPECT_EQ(root->moduleName(), "Other");
  EXPECT_EQ(root->launchOptions(), (Json{{"k", true}}));
  // The new root view is attached to the host of the rebuilt factory.
  EXPECT_EQ(root->host(), manager_.reactNativeFactory()->rootViewFactory()->reactHost());
}

// Each row runs its setup on a fresh manager and checks the three flags; for example "cleanup
// after initialise" stays on the first load and stays initialized, but has neither factory nor
// delegate.
TEST_F(HostManagerTest, stateTable) {
  struct Case {
    const char* name;
    std::function<void(ReactNativeHostManager&)> before;
    bool firstLoad;
    bool initialized;
    bool hasInstance;
  };
  const Case cases[] = {
      {"fresh", [](auto&) {}, true, false, false},
      {"initialised", [](auto& m) { m.initialize(); }, true, true, true},
      {"loaded", [](auto& m) { m.loadView("main", std::nullopt, std::nullopt); }, false, false, true},
      {"cleanup without factory", [](auto& m) { m.cleanupPreviousInstance(); }, true, false, false},
      {"cleanup after initialise",
       [](auto& m) {
         m.initialize();
         m.cleanupPreviousInstance();
       },
       true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReactNativeHostManager manager;
    c.before(manager);
    EXPECT_EQ(manager.firstLoad(), c.firstLoad);
    EXPECT_EQ(manager.firstLoadInitialized(), c.initialized);
    EXPECT_EQ(manager.reactNativeFactory() != nullptr, c.hasInstance);
    EXPECT_EQ(manager.reactNativeDelegate() != nullptr, c.hasInstance);
  }
}

// initialize after a load replaces the factory without cleanup, so the loaded instance keeps its
// host, and the first-load flag stays false.
TEST_F(HostManagerTest, initializeAfterALoadBuildsOverTheCurrentInstanceWithoutCleanup) {
  manager_.loadView("main", std::nullopt, std::nullopt);
  auto loaded = manager_.reactNativeFactory();
  manager_.initialize();
  EXPECT_NE(manager_.reactNativeFactory(), loaded);
  EXPECT_TRUE(loaded->rootViewFactory()->reactHost());  // not torn down
  EXPECT_TRUE(manager_.firstLoadInitialized());
  EXPECT_FALSE(manager_.firstLoad());
}

// Overrides are reached by virtual dispatch: initialize calls initializeInstance, the first load
// adds nothing, and the second load calls cleanupPreviousInstance and then initializeInstance.
TEST_F(HostManagerTest, subclassOverridesTakePartInLoads) {
  struct Counting : ReactNativeHostManager {
    Lines* calls;
    explicit Counting(Lines* c) : calls(c) {}
    void initializeInstance() override {
      calls->push_back("initializeInstance");
      ReactNativeHostManager::initializeInstance();
    }
    void cleanupPreviousInstance() override {
      calls->push_back("cleanupPreviousInstance");
      ReactNativeHostManager::cleanupPreviousInstance();
    }
  };
  Lines calls;
  Counting manager(&calls);
  manager.initialize();
  manager.loadView("main", std::nullopt, std::nullopt);
  manager.loadView("main", std::nullopt, std::nullopt);
  EXPECT_EQ(calls, (Lines{"initializeInstance", "cleanupPreviousInstance", "initializeInstance"}));
}

// The runtime's class message "shared" answers a shared_ptr to the same object that shared()
// returns by reference.
TEST_F(HostManagerTest, sharedIsOneInstanceAlsoThroughTheRuntime) {
  auto& shared = ReactNativeHostManager::shared();
  EXPECT_EQ(&ReactNativeHostManager::shared(), &shared);
  auto viaRuntime = platform::ClassRegistry::perform("TessalyRN.ReactNativeHostManager", "shared");
  ASSERT_TRUE(viaRuntime);
  EXPECT_EQ(std::any_cast<std::shared_ptr<ReactNativeHostManager>>(*viaRuntime).get(), &shared);
}

// Drives a runtime-made instance only through messages: init answers the object itself, the
// four-argument load fills the view and leaves the error slot empty, and cleanup and
// initializeInstance clear and rebuild the factory and delegate.
TEST_F(HostManagerTest, instanceOperationsAreReachableAsRuntimeMessages) {
  using platform::ClassRegistry;
  auto cls = ClassRegistry::lookup(kHostManagerClassName);
  ASSERT_TRUE(cls);
  auto object = cls->makeInstance();
  auto* made = dynamic_cast<ReactNativeHostManager*>(object.get());
  ASSERT_TRUE(made);

  auto init = ClassRegistry::send(object, "init");
  ASSERT_TRUE(init);
  EXPECT_EQ(std::any_cast<std::shared_ptr<platform::RuntimeObject>>(*init), object);

  ASSERT_TRUE(ClassRegistry::send(object, "initialize"));
  EXPECT_TRUE(made->firstLoadInitialized());
  auto initialized = made->reactNativeFactory();
  ASSERT_TRUE(initialized);

  std::optional<platform::Error> error;
  const std::string loadSelector = "loadViewWithModuleName:initialProps:launchOptions:error:";
  auto loaded = ClassRegistry::send(object, loadSelector,
                                    {std::string("Reader"), std::optional<Json>(Json{{"seriesId", 7}}),
                                     std::optional<Json>(), &error});
  ASSERT_TRUE(loaded);
  auto root = std::dynamic_pointer_cast<platform::RootView>(std::any_cast<std::shared_ptr<platform::View>>(*loaded));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->moduleName(), "Reader");
  EXPECT_EQ(root->initialProperties(), (Json{{"seriesId", 7}}));
  EXPECT_FALSE(error);
  EXPECT_EQ(made->reactNativeFactory(), initialized);  // the first load used initialize's instance

  ASSERT_TRUE(ClassRegistry::send(object, "cleanupPreviousInstance"));
  EXPECT_FALSE(made->reactNativeFactory());
  EXPECT_FALSE(made->reactNativeDelegate());
  ASSERT_TRUE(ClassRegistry::send(object, "initializeInstance"));
  EXPECT_TRUE(made->reactNativeFactory());
  EXPECT_TRUE(made->reactNativeDelegate());

  // A selector the class does not answer gives an empty optional rather than a value.
  EXPECT_FALSE(ClassRegistry::send(object, "loadView"));
  EXPECT_FALSE(ClassRegistry::perform(kHostManagerClassName, "initialize"));  // an instance method, not a class one
}

// The throwing override stands in for a failed load; send turns the LoadViewError into the error
// written through the last argument.
TEST_F(HostManagerTest, aFailedLoadStoresItsErrorThroughTheLastArgument) {
  struct Failing : ReactNativeHostManager {
    std::shared_ptr<platform::View> loadView(const std::string&, const std::optional<Json>&,
                                             const std::optional<Json>&) override {
      throw LoadViewError(platform::Error{"TessalyRN", 3, "no bundle"});
    }
  };
  auto failing = std::make_shared<Failing>();
  const std::string loadSelector = "loadViewWithModuleName:initialProps:launchOptions:error:";
  std::optional<platform::Error> error;
  auto answer = platform::ClassRegistry::send(
      failing, loadSelector, {std::string("main"), std::optional<Json>(), std::optional<Json>(), &error});
  ASSERT_TRUE(answer);
  // The message was handled, so answer is set, but the std::any inside holds no view.
  EXPECT_FALSE(answer->has_value());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, "TessalyRN");
  EXPECT_EQ(error->code, 3);
  EXPECT_EQ(error->description, "no bundle");

  // A caller that passes no error slot gets the empty answer alone.
  answer = platform::ClassRegistry::send(failing, loadSelector,
                                         {std::string("main"), std::optional<Json>(), std::optional<Json>(),
                                          static_cast<std::optional<platform::Error>*>(nullptr)});
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->has_value());
}

// The bundle file is removed, yet a bridge that brings its own URL gets that URL back; with an
// empty bridge the subclass's bundleURL override supplies the answer.
TEST_F(HostManagerTest, bridgeWithItsOwnURLIsNotAskedOfTheBundle) {
  std::filesystem::remove(platform::Sandbox::frameworkBundle() / "main.jsbundle");
  ReactNativeDelegate delegate;
  auto own = *platform::URL::parse("http://localhost:8081/index.bundle");
  EXPECT_EQ(delegate.sourceURLForBridge(platform::Bridge{own}), own);

  struct Elsewhere : ReactNativeDelegate {
    std::optional<platform::URL> bundleURL() override { return platform::URL::parse("file:///elsewhere.jsbundle"); }
  };
  Elsewhere subclass;
  EXPECT_EQ(subclass.sourceURLForBridge(platform::Bridge{}), platform::URL::parse("file:///elsewhere.jsbundle"));
}

using HostManagerDeathTest = HostManagerTest;

TEST_F(HostManagerDeathTest, missingBundleListsTheOtherBundlesInOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    std::vector<std::string> files;
    std::string listing;
  };
  // Only top-level .jsbundle files are listed, sorted: b, a, notes.txt and Sub/c give "-
  // a.jsbundle\n- b.jsbundle"; an empty folder gives "None".
  const Case cases[] = {{{"b.jsbundle", "a.jsbundle", "notes.txt", "Sub/c.jsbundle"}, "- a.jsbundle\n- b.jsbundle"},
                        {{}, "None"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listing);
    // Clears the folder, including the main.jsbundle written in SetUp, so each case sees only its
    // own files.
    std::filesystem::remove_all(platform::Sandbox::frameworkBundle());
    for (const auto& f : c.files) testing::writeFile(platform::Sandbox::frameworkBundle() / f);
    const std::string message =
        "Fatal error: Cannot find `main.jsbundle` in the XCFramework bundle\nAvailable JS bundles:\n" + c.listing + "\n";
    // The direct bundleURL call and a load must stop with the same message.
    EXPECT_DEATH(ReactNativeDelegate().bundleURL(), literal(message));
    EXPECT_DEATH(manager_.loadView("main", std::nullopt, std::nullopt), literal(message));
  }
}

TEST_F(HostManagerDeathTest, aLoadMessageWithArgumentsOfOtherTypesIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto object = platform::ClassRegistry::lookup(kHostManagerClassName)->makeInstance();
  // Two arguments, the second a Json instead of an optional Json, stop at index 1 before the load
  // runs.
  EXPECT_DEATH(platform::ClassRegistry::send(object, "loadViewWithModuleName:initialProps:launchOptions:error:",
                                             {std::string("main"), Json::object()}),
               "argument 1 is not of its type");
}

TEST_F(HostManagerDeathTest, loadAfterCleanupOfTheInitializedInstanceIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  manager_.initialize();
  manager_.cleanupPreviousInstance();
  // Cleanup before any start finds the root-view factory and clears it.
  EXPECT_FALSE(manager_.reactNativeFactory());
  EXPECT_FALSE(manager_.reactNativeDelegate());
  // This is the stateTable's "cleanup after initialise" state, initialized but with no factory,
  // and a load in it stops with the message below.
  EXPECT_DEATH(manager_.loadView("main", std::nullopt, std::nullopt),
               literal("Fatal error: Trying to load view without initializing reactNativeFactory"));
}

}  // namespace
}  // namespace tessaly
