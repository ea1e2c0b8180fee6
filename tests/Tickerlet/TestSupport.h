#pragma once
// Shared fixtures of the extension's tests: typical states, a fresh sandbox
// with the app-group container, and real PNG and JPEG files.
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Tickerlet/ActivityState.h"
#include "platform/view/View.h"

namespace tickerlet::fixtures {

inline constexpr std::int64_t kNowMs = 1'700'000'000'000;

// A chapter countdown 90 minutes ahead with all three buttons and rewards texts.
ActivityState typicalState();
ActivityState typicalRewardsState();
std::string stateText(const ActivityState& state);

std::string pngBytes(int width, int height);
std::string jpegBytes(int width, int height);

// Each test gets its own sandbox; the container exists unless removed.
class SandboxTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path container() const;
  void writeCover(const std::string& name, const std::string& bytes) const;

  std::filesystem::path root_;
};

// All views of `tree` (depth first) with content T.
template <class T>
std::vector<const platform::view::View*> allOf(const platform::view::View& tree) {
  std::vector<const platform::view::View*> found;
  if (tree.as<T>()) found.push_back(&tree);
  for (const auto& child : tree.children()) {
    auto below = allOf<T>(child);
    found.insert(found.end(), below.begin(), below.end());
  }
  return found;
}

// The texts shown anywhere in `tree`, in order.
std::vector<std::string> shownTexts(const platform::view::View& tree);

}  // namespace tickerlet::fixtures
