/*
 * Tests the live activity widget and the extension program that renders it. WidgetTest holds the
 * render time at kNowMs and clears the shared system log, then checks how the stale flag and the
 * decoded state's type pick the named view of each surface and island region. ExtensionEntryTest
 * calls runWidgetExtension with argument lists and string streams standing in for the standard
 * streams. It checks the program's refusals, the bound on standard input, the forwarded log line,
 * and that the printed line equals writeJson of renderPresentation. The last tests start the built
 * program through the shell and inspect its files and loaded libraries.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <streambuf>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Tickerlet/ActivityStateDecoding.h"
#include "Tickerlet/PresentationChoice.h"
#include "Tickerlet/RenderClock.h"
#include "Tickerlet/RenderPresentation.h"
#include "Tickerlet/TessalyWidgetBundle.h"
#include "Tickerlet/TessalyWidgetLiveActivity.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/log/LogSink.h"
#include "platform/view/WidgetExtensionMain.h"

namespace tickerlet {
namespace {

using namespace platform::view;
using fixtures::kNowMs;
using fixtures::stateText;
using fixtures::typicalRewardsState;
using fixtures::typicalState;

class WidgetTest : public fixtures::SandboxTest {
protected:
  void SetUp() override {
    SandboxTest::SetUp();
    // The system log sink is reached through a static accessor shared by all tests, so it is
    // cleared to let log-count checks see only this test's lines.
    platform::LogSink::system().clear();
  }
  // Builds what the widget's closures receive: empty attributes, a content state carrying the
  // state text, and the stale flag.
  static TessalyWidgetLiveActivity::Context context(const std::string& data, bool isStale) {
    return {liveactivity::WidgetAttributes{}, liveactivity::WidgetAttributes::ContentState{data}, isStale};
  }
  // Holds the render clock at kNowMs for as long as the fixture lives, so timers and past-unlock
  // checks do not depend on the wall clock.
  ScopedRenderTime time_{kNowMs};
};

// Encodes the rewards state, then overwrites its "type" field or, for nullptr, removes it. The
// same payload can then be read as a countdown, as rewards, as an unknown type, or with no type.
std::string typeVariant(const char* type) {
  auto j = encodeActivityState(typicalRewardsState());
  if (type == nullptr) {
    j.erase("type");
  } else {
    j["type"] = type;
  }
  return j.dump();
}

// The table shows the type field, not the payload, deciding the views: rewards data typed
// "countdown" renders countdown views, and a missing type falls back to countdown. The unknown
// value "reward" does not decode, so it gives the countdown's stale views. Non-stale rewards still
// use CountdownCompactView, and only stale rewards get a rewards compact view.
TEST_F(WidgetTest, staleFlagFirstThenType) {
  struct Case {
    const char* name;
    std::string data;
    bool stale;
    const char* lockScreen;
    const char* expanded;
    const char* compactTrailing;
  };
  const Case cases[] = {
      {"countdown", typeVariant("countdown"), false, "LockScreenView", "DynamicIslandExpandedView", "CountdownCompactView"},
      {"rewards", typeVariant("rewards"), false, "LockScreenRewardsView", "RewardsDynamicIslandExpandedView",
       "CountdownCompactView"},
      {"type absent", typeVariant(nullptr), false, "LockScreenView", "DynamicIslandExpandedView", "CountdownCompactView"},
      {"countdown stale", typeVariant("countdown"), true, "LockScreenViewUnlocked", "DynamicIslandExpandedUnlocked",
       "CountdownCompactViewUnlocked"},
      {"rewards stale", typeVariant("rewards"), true, "LockScreenRewardsTimeIsOverView",
       "RewardsDynamicIslandExpandedTimeIsOverView", "RewardsCountdownCompactViewUnlocked"},
      {"type absent stale", typeVariant(nullptr), true, "LockScreenViewUnlocked", "DynamicIslandExpandedUnlocked",
       "CountdownCompactViewUnlocked"},
      {"undecodable", "{", false, "LockScreenView", "DynamicIslandExpandedView", "CountdownCompactView"},
      {"undecodable stale", typeVariant("reward"), true, "LockScreenViewUnlocked", "DynamicIslandExpandedUnlocked",
       "CountdownCompactViewUnlocked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ctx = context(c.data, c.stale);
    EXPECT_EQ(TessalyWidgetLiveActivity::lockScreenContent(ctx).name, c.lockScreen);
    const DynamicIsland island = TessalyWidgetLiveActivity::dynamicIslandContent(ctx);
    // In every case there is exactly one expanded region, at the bottom with priority 0, whatever
    // the state or staleness.
    ASSERT_EQ(island.expanded.size(), 1u);
    EXPECT_EQ(island.expanded[0].position, DynamicIslandExpandedRegionPosition::Bottom);
    EXPECT_EQ(island.expanded[0].priority, 0);
    EXPECT_EQ(island.expanded[0].content.name, c.expanded);
    EXPECT_EQ(island.compactTrailing.name, c.compactTrailing);
    EXPECT_EQ(island.compactLeading.name, "DynamicIslandLogo");
    EXPECT_EQ(island.minimal.name, "DynamicIslandLogo");
    EXPECT_EQ(island.keylineTintColor, Color::standardRed());
    // Every edge of the expanded mode has a margin of 24, while the compact mode has no margin
    // set.
    for (Edge edge : kAllEdges) EXPECT_EQ(island.contentMargin(DynamicIslandMode::Expanded, edge), 24);
    EXPECT_FALSE(island.contentMargin(DynamicIslandMode::Compact, Edge::Top));
  }
}

// The modifier list is compared as a whole, so its order is part of the rule: resizable, fit
// aspect, an 18×18 frame, then a padding of 2 on a single edge. The minimal view must equal the
// compact leading view entirely.
TEST_F(WidgetTest, logoOfTheCompactRegionsFitsEighteenPoints) {
  const DynamicIsland island = TessalyWidgetLiveActivity::dynamicIslandContent(context(stateText(typicalState()), false));
  EXPECT_EQ(island.compactLeading.modifiers,
            (std::vector<Modifier>{Resizable{}, AspectRatio{std::nullopt, ContentMode::Fit},
                                   Frame{18, 18, Alignment::Center}, Padding{std::nullopt, std::nullopt, 2, std::nullopt}}));
  EXPECT_EQ(island.compactLeading, island.minimal);
}

// Two calls on undecodable text log the failure line twice, once for each closure. Each closure
// decodes the state itself, and no decoded result is shared between them.
TEST_F(WidgetTest, eachClosureDecodesAndLogsOnItsOwn) {
  const auto ctx = context("not json", true);
  TessalyWidgetLiveActivity::lockScreenContent(ctx);
  EXPECT_EQ(platform::LogSink::system().lines().size(), 1u);
  TessalyWidgetLiveActivity::dynamicIslandContent(ctx);
  EXPECT_EQ(platform::LogSink::system().lines(),
            (std::vector<std::string>(2, std::string(kDecodeFailureLogLine))));
}

// The configuration is looked up by the name of the attributes type, so only "WidgetAttributes"
// finds the one widget.
TEST_F(WidgetTest, bundleHoldsExactlyTheOneLiveActivity) {
  const TessalyWidgetBundle bundle;
  ASSERT_EQ(bundle.body().size(), 1u);
  EXPECT_TRUE(dynamic_cast<const TessalyWidgetLiveActivity*>(bundle.body()[0].get()));
  EXPECT_TRUE(bundle.configuration("WidgetAttributes"));
  EXPECT_FALSE(bundle.configuration("OtherAttributes"));
}

TEST_F(WidgetTest, renderPresentationCountsFromTheGivenTime) {
  const liveactivity::WidgetAttributes::ContentState state{stateText(typicalState())};
  // Now is passed as kNowMs + 60,000, and the timer starts there. It still ends at kNowMs +
  // 5,400,000 (90 minutes), so the end comes from the state and the start from the argument.
  const auto json = renderPresentation(state, Staleness::Active, ActivitySurface::DynamicIsland, kNowMs + 60'000);
  const auto& timer = json.at("dynamicIsland").at("compactTrailing");
  EXPECT_EQ(timer.at("view"), "timer");
  EXPECT_EQ(timer.at("start"), kNowMs + 60'000);
  EXPECT_EQ(timer.at("end"), kNowMs + 90 * 60 * 1000);
  EXPECT_EQ(json.at("dynamicIsland").at("keylineTint").at("standard"), "red");

  // A stale lock screen renders the unlocked view, whose outer stack has a spacing of 4.
  const auto lock = renderPresentation(state, Staleness::Stale, ActivitySurface::LockScreen, kNowMs);
  EXPECT_EQ(lock.at("lockScreen").at("name"), "LockScreenViewUnlocked");
  EXPECT_EQ(lock.at("lockScreen").at("spacing"), 4);
}

TEST(WidgetAttributesTest, contentStateCodingMatchesTheFramework) {
  // Decoding needs a "data" key holding a string and ignores other keys. A missing key, a number,
  // null, or a non-object is refused.
  EXPECT_EQ(liveactivity::WidgetAttributes::ContentState::decode(nlohmann::json{{"data", "x"}, {"other", 1}})->data, "x");
  for (const auto& bad : {nlohmann::json::object(), nlohmann::json{{"data", 3}}, nlohmann::json{{"data", nullptr}},
                          nlohmann::json::array()}) {
    EXPECT_FALSE(liveactivity::WidgetAttributes::ContentState::decode(bad));
  }
  EXPECT_EQ(liveactivity::WidgetAttributes::ContentState{"a"}.encode().dump(), R"({"data":"a"})");
  // The attributes carry no fields, so decoding accepts even a bare number, and encoding gives an
  // empty object.
  EXPECT_TRUE(liveactivity::WidgetAttributes::decode(nlohmann::json(42)));
  EXPECT_EQ(liveactivity::WidgetAttributes{}.encode().dump(), "{}");
}

class ExtensionEntryTest : public fixtures::SandboxTest {
protected:
  // The program name goes first in argv, as a real command line would have it. The pointers into
  // args stay valid because args lives through the call. Both capture streams are reset, so one
  // test can run the program several times.
  int run(std::vector<std::string> args, const std::string& input) {
    std::vector<const char*> argv{"Tickerlet"};
    for (const auto& a : args) argv.push_back(a.c_str());
    std::istringstream in(input);
    out_.str("");
    err_.str("");
    return runWidgetExtension(TessalyWidgetBundle{}, static_cast<int>(argv.size()), argv.data(), in, out_, err_);
  }
  // Wraps the state text in the content-state JSON object that the program reads on standard
  // input.
  std::string contentState(const ActivityState& state) const {
    return liveactivity::WidgetAttributes::ContentState{stateText(state)}.encode().dump();
  }
  std::ostringstream out_;
  std::ostringstream err_;
};

// Each case spoils exactly one thing: a flag, a flag's value, or the standard input. Every case
// must return kExtensionUsageError, write something to the error stream, and write nothing to
// output.
TEST_F(ExtensionEntryTest, refusesBadCommandLinesAndUnreadableStates) {
  const std::string sandbox = root_.string();
  const std::string good = contentState(typicalState());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
  };
  const Case cases[] = {
      {"no sandbox", {"--surface", "lockScreen"}, good},
      {"no surface", {"--sandbox", sandbox}, good},
      {"unknown surface", {"--sandbox", sandbox, "--surface", "watch"}, good},
      {"now not a number", {"--sandbox", sandbox, "--surface", "lockScreen", "--now", "12x"}, good},
      {"value missing", {"--sandbox", sandbox, "--surface"}, good},
      {"unknown flag", {"--sandbox", sandbox, "--surface", "lockScreen", "--loud"}, good},
      {"unknown attributes", {"--sandbox", sandbox, "--surface", "lockScreen", "--attributes", "Other"}, good},
      {"not json", {"--sandbox", sandbox, "--surface", "lockScreen"}, "{"},
      {"no data", {"--sandbox", sandbox, "--surface", "lockScreen"}, R"({"state": "x"})"},
      {"data not a string", {"--sandbox", sandbox, "--surface", "lockScreen"}, R"({"data": {}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.args, c.input), kExtensionUsageError);
    EXPECT_FALSE(err_.str().empty());
    EXPECT_TRUE(out_.str().empty());
  }
}

// A content state followed by blanks up to `total` bytes, made as it is
// read; counts what was taken.
class PaddedInput : public std::streambuf {
public:
  // Produces head followed by blanks until total bytes. The bytes are generated on demand, so a 64
  // MB input costs no memory.
  PaddedInput(std::string head, std::uint64_t total) : head_(std::move(head)), total_(total) {}
  std::uint64_t taken() const { return taken_; }

protected:
  int_type underflow() override {
    // Reports end of file exactly when total bytes have been handed out.
    if (taken_ >= total_) return traits_type::eof();
    // Fills at most one 4096-byte block per call. For example, total 10000 gives blocks of 4096,
    // 4096 and 1808 bytes.
    const std::uint64_t n = std::min<std::uint64_t>(sizeof block_, total_ - taken_);
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t at = taken_ + i;
      // Positions inside head copy its bytes, and later positions are blanks, which are whitespace
      // after the JSON and do not spoil parsing.
      block_[i] = at < head_.size() ? head_[at] : ' ';
    }
    taken_ += n;
    // Exposes the new block as the get area and returns its first byte without consuming it, as
    // underflow must.
    setg(block_, block_, block_ + n);
    return traits_type::to_int_type(block_[0]);
  }

private:
  const std::string head_;
  const std::uint64_t total_;
  std::uint64_t taken_ = 0;
  char block_[4096];
};

// An input exactly at the bound succeeds, and one byte more is refused with a message naming 16384
// bytes. For the 64 MB case, taken() must stay within one 4096-byte block past the bound, so the
// program stops reading instead of draining all of the input.
TEST_F(ExtensionEntryTest, standardInputIsReadUpToItsBoundAndMoreIsRefused) {
  const std::string state = contentState(typicalState());
  struct Case {
    const char* what;
    std::uint64_t total;
    int status;
  };
  const Case cases[] = {
      {"at the bound", kMaxContentStateInputBytes, 0},
      {"one byte over", kMaxContentStateInputBytes + 1, kExtensionUsageError},
      {"64 MB", 64'000'000, kExtensionUsageError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PaddedInput input(state, c.total);
    std::istream in(&input);
    // The argc of 5 must match the five entries in argv.
    const char* argv[] = {"Tickerlet", "--sandbox", root_.c_str(), "--surface", "lockScreen"};
    out_.str("");
    err_.str("");
    EXPECT_EQ(runWidgetExtension(TessalyWidgetBundle{}, 5, argv, in, out_, err_), c.status);
    EXPECT_LE(input.taken(), kMaxContentStateInputBytes + 4096);
    if (c.status == 0) {
      EXPECT_FALSE(out_.str().empty());
    } else {
      EXPECT_TRUE(out_.str().empty());
      EXPECT_EQ(err_.str(), "the content state on standard input is over 16384 bytes\n");
    }
  }
}

// The data "{}" does not decode, so the stale flag gives the stale countdown lock screen. The
// decode failure is forwarded to the error stream as one JSON object naming the sink. The only
// newline in the output is its last byte.
TEST_F(ExtensionEntryTest, printsOneJsonLineAndForwardsTheLogLine) {
  ASSERT_EQ(run({"--sandbox", root_.string(), "--surface", "lockScreen", "--stale", "--now", "5000"},
                R"({"data": "{}"})"),
            0);
  const std::string out = out_.str();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.find('\n'), out.size() - 1);
  const auto tree = nlohmann::json::parse(out);
  EXPECT_EQ(tree.at("lockScreen").at("name"), "LockScreenViewUnlocked");
  EXPECT_EQ(err_.str(), R"({"log":{"line":"Error: Failed to decode ActivityState from JSON string.","sink":"system"}})"
                        "\n");
}

// The program writes its JSON line straight from the tree; it must be the
// line the JSON value of the same presentation gives.
TEST_F(ExtensionEntryTest, printsTheJsonValueWritersBytesForEveryPresentation) {
  // A real cover file is written so that the image branch with an existing file is rendered. The
  // "cover file missing" state names a file that is not there.
  writeCover("tide.png", fixtures::pngBytes(30, 40));
  ActivityState withoutButtons = typicalState();
  withoutButtons.continueButton.reset();
  withoutButtons.unlockedButton.reset();
  ActivityState badLinks = typicalState();
  badLinks.continueButton->link = "not a url";
  badLinks.unlockedButton->link = "::";
  ActivityState withoutCover = typicalState();
  withoutCover.series.cover = "gone.png";
  ActivityState escapedTexts = typicalState();
  escapedTexts.series.title = "\"Tide\" \\ Keeper\tcaf\xc3\xa9 \xe6\xbc\xa2 \x01";
  escapedTexts.translation.chapter_id = "Chapter 12 \xf0\x9f\x98\x80 /";
  ActivityState rewardsWithoutTexts = typicalRewardsState();
  rewardsWithoutTexts.rewardsTranslation.reset();
  ActivityState rewardsWithSomeTexts = typicalRewardsState();
  rewardsWithSomeTexts.rewardsTranslation->rewards_wait_time.reset();
  rewardsWithSomeTexts.rewardsTranslation->rewards_time_over.reset();
  ActivityState pastUnlock = typicalState();
  // The unlock time is 1999 ms before now, just in the past.
  pastUnlock.series.nextReleaseTs = kNowMs - 1999;
  const struct {
    const char* name;
    std::string data;
  } states[] = {
      {"countdown", stateText(typicalState())},
      {"countdown without buttons", stateText(withoutButtons)},
      {"links that do not parse", stateText(badLinks)},
      {"cover file missing", stateText(withoutCover)},
      {"texts to escape", stateText(escapedTexts)},
      {"unlock past", stateText(pastUnlock)},
      {"rewards", stateText(typicalRewardsState())},
      {"rewards without texts", stateText(rewardsWithoutTexts)},
      {"rewards with some texts", stateText(rewardsWithSomeTexts)},
      {"does not decode", "{}"},
  };
  // There are 10 states on 2 surfaces in 2 staleness modes, so the program runs 40 times, and each
  // run must match the JSON value writer.
  for (const auto& state : states) {
    for (const ActivitySurface surface : {ActivitySurface::LockScreen, ActivitySurface::DynamicIsland}) {
      for (const Staleness staleness : {Staleness::Active, Staleness::Stale}) {
        SCOPED_TRACE(std::string(state.name) + ", " + name(surface) + (staleness == Staleness::Stale ? ", stale" : ""));
        std::vector<std::string> args{"--sandbox", root_.string(), "--surface", name(surface), "--now",
                                      std::to_string(kNowMs)};
        if (staleness == Staleness::Stale) args.push_back("--stale");
        const liveactivity::WidgetAttributes::ContentState contentState{state.data};
        ASSERT_EQ(run(args, contentState.encode().dump()), 0);
        // The expected line comes from the JSON value of renderPresentation for the same surface,
        // staleness and now, written by writeJson and followed by one newline.
        EXPECT_EQ(out_.str(),
                  platform::writeJson(renderPresentation(contentState, staleness, surface, kNowMs)) + "\n");
      }
    }
  }
}

// The extension parses links as the phone's version does: from 17 a blank
// in a link is encoded and the button shows; before, the link is no URL.
TEST_F(ExtensionEntryTest, linksParseAsTheSystemVersionParsesThem) {
  // A blank in a link is the case that the system version decides. From version 17 the link is
  // shown percent-encoded as %20 and the button text appears. With 16.7, neither the button text
  // nor the encoded link appears.
  ActivityState state = typicalState();
  state.startAnotherStoryButton->link = "https://tessaly.example/browse all";
  const struct {
    const char* version;
    bool shown;
  } cases[] = {{"17.0", true}, {"16.7", false}, {"17.4", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    ASSERT_EQ(run({"--sandbox", root_.string(), "--surface", "lockScreen", "--now", std::to_string(kNowMs),
                   "--system-version", c.version},
                  contentState(state)),
              0);
    EXPECT_EQ(out_.str().find("Start another") != std::string::npos, c.shown);
    EXPECT_EQ(out_.str().find("https://tessaly.example/browse%20all") != std::string::npos, c.shown);
  }
}

// Runs the built program as its own process through the shell, with the state file redirected to
// standard input and the output sent to a file. The paths are wrapped in single quotes so that
// blanks in them stay intact.
TEST_F(ExtensionEntryTest, theProgramRendersFromStandardInput) {
  writeCover("tide.png", fixtures::pngBytes(8, 12));
  const auto input = root_ / "state.json";
  ASSERT_TRUE(platform::FileManager::writeAtomically(input, contentState(typicalState())));
  const auto output = root_ / "out.json";
  const std::string command = std::string("'") + TICKERLET_PROGRAM + "' --sandbox '" + root_.string() +
                              "' --surface dynamicIsland --now " + std::to_string(kNowMs) + " < '" + input.string() +
                              "' > '" + output.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto tree = nlohmann::json::parse(*platform::FileManager::readFile(output));
  const auto& island = tree.at("dynamicIsland");
  EXPECT_EQ(island.at("compactTrailing").at("end"), kNowMs + 90 * 60 * 1000);
  const auto& expanded = island.at("expanded").at(0).at("content");
  EXPECT_EQ(expanded.at("name"), "DynamicIslandExpandedView");
  // The cover image is the first child three levels down in the expanded view. Its pixelHeight of
  // 12 comes from the 8×12 PNG written above.
  const auto& cover = expanded.at("children").at(0).at("children").at(0).at("children").at(0);
  EXPECT_EQ(cover.at("file"), "tide.png");
  EXPECT_EQ(cover.at("pixelHeight"), 12);

  // With --text, the program prints the indented dump form instead of JSON.
  const std::string text = std::string("'") + TICKERLET_PROGRAM + "' --sandbox '" + root_.string() +
                           "' --surface lockScreen --text < '" + input.string() + "' > '" + output.string() + "'";
  ASSERT_EQ(std::system(text.c_str()), 0);
  EXPECT_NE(platform::FileManager::readFile(output)->find("VStack(alignment: center, spacing: 4)  // LockScreenView"),
            std::string::npos);
}

// The extension is started for every render under a tight memory limit: it
// loads the image decoders, never the networking, TLS or drawing libraries.
TEST_F(ExtensionEntryTest, theProgramLoadsNoNetworkingTlsOrDrawingLibrary) {
  const auto listing = root_ / "loaded.txt";
  // The dynamic loader lists what the program loads and stops (what ldd does).
  const std::string command =
      std::string("LD_TRACE_LOADED_OBJECTS=1 '") + TICKERLET_PROGRAM + "' > '" + listing.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // A missing listing reads as empty, so the libpng assertion below fails instead of dereferencing
  // an empty optional.
  const std::string loaded = platform::FileManager::readFile(listing).value_or("");
  // Requiring libpng first shows that the listing really holds the loaded libraries, before their
  // absence is taken to mean anything.
  ASSERT_NE(loaded.find("libpng"), std::string::npos) << loaded;
  // Each name is searched for anywhere in the listing, so any library whose path contains the name
  // counts as loaded.
  for (const char* library : {"libcurl", "libssl", "libcrypto", "libgnutls", "libgssapi", "libcairo", "libX11"}) {
    SCOPED_TRACE(library);
    EXPECT_EQ(loaded.find(library), std::string::npos) << loaded;
  }
}

}  // namespace
}  // namespace tickerlet
