/*
 * Checks how makeModulesProvider picks its provider. modulesProviderClassNames builds candidate
 * names from the main bundle's name, a plain name and the framework bundle's name, each read from
 * that bundle's Info.json. The lookup takes the first candidate whose registered class makes an
 * instance that is a ModulesProvider. The tests write Info.json before any lookup, then register
 * classes through ClassRegistry between calls to see which candidate wins.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Sandbox.h"
#include "platform/modulehost/ModulesProvider.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/testing/TestEnvironment.h"

namespace platform {
namespace {

class NamedProvider final : public ModulesProvider {
public:
  // Keeps the class name it was registered under, so a test can tell which candidate the lookup
  // returned.
  explicit NamedProvider(std::string name) : name(std::move(name)) {}
  std::vector<ModuleClass> getModuleClasses() override { return {}; }
  std::vector<SubscriberClass> getAppDelegateSubscribers() override { return {}; }
  const std::string name;
};

class NotAProvider final : public RuntimeObject {};

void writeInfo(const std::filesystem::path& bundle, const Json& info) {
  std::filesystem::create_directories(bundle);
  std::ofstream(bundle / "Info.json") << info.dump();
}

std::string found() {
  // A null result and an instance of another type both read as none, so a class that makes some
  // other object counts as not found.
  auto provider = std::dynamic_pointer_cast<NamedProvider>(makeModulesProvider());
  return provider ? provider->name : "none";
}

void registerProvider(const std::string& name) {
  // The factory captures the name by value, so each instance carries the name of the class that
  // made it.
  ClassRegistry::registerClass(name, [name] { return std::make_shared<NamedProvider>(name); });
}

// Each case runs in a process of its own: bundles read their information once.
class ModulesProviderLookupTest : public ::testing::Test {
protected:
  void SetUp() override {
    writeInfo(Sandbox::mainBundle(), {{"CFBundleName", "Tessaly"}});
    writeInfo(Sandbox::frameworkBundle(), {{"CFBundleName", "TessalyRN"}});
  }
  testing::TestEnvironment env_;
};

TEST_F(ModulesProviderLookupTest, namesAreLookedUpMainBundleFirstThenPlainThenFrameworks) {
  EXPECT_EQ(modulesProviderClassNames(), (std::vector<std::string>{"Tessaly.ExpoModulesProvider", "ExpoModulesProvider",
                                                                   "TessalyRN.ExpoModulesProvider"}));
  EXPECT_EQ(found(), "none");
  // Registering the names from least to most preferred makes each new registration win in turn,
  // which shows the order of lookup.
  registerProvider("TessalyRN.ExpoModulesProvider");
  EXPECT_EQ(found(), "TessalyRN.ExpoModulesProvider");
  registerProvider("ExpoModulesProvider");
  EXPECT_EQ(found(), "ExpoModulesProvider");
  registerProvider("Tessaly.ExpoModulesProvider");
  EXPECT_EQ(found(), "Tessaly.ExpoModulesProvider");
}

TEST_F(ModulesProviderLookupTest, aClassThatIsNoProviderIsPassedOver) {
  ClassRegistry::registerClass("Tessaly.ExpoModulesProvider", [] { return std::make_shared<NotAProvider>(); });
  ClassRegistry::registerClass("ExpoModulesProvider");  // makes no instances
  registerProvider("TessalyRN.ExpoModulesProvider");
  EXPECT_EQ(found(), "TessalyRN.ExpoModulesProvider");
}

TEST(ModulesProviderLookupWithoutNamesTest, bundlesWithoutANameAddNoCandidate) {
  testing::TestEnvironment env;
  // An empty name and a number in place of a string both leave only the plain candidate.
  writeInfo(Sandbox::mainBundle(), {{"CFBundleName", ""}});
  writeInfo(Sandbox::frameworkBundle(), {{"CFBundleName", 3}});
  EXPECT_EQ(modulesProviderClassNames(), (std::vector<std::string>{"ExpoModulesProvider"}));
}

}  // namespace
}  // namespace platform
