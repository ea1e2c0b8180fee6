// Reading and checking an activity state against bare JSON parses of the
// same text (nlohmann's own and simdjson's; the project's bounded reader on
// its own too), the duplicate check over many running activities and among
// many dismissed ones, and a start among many dismissed ones.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <string>

#include "ActivityController/ActivityControllerModule.h"
#include "ActivityController/ActivityStateSummary.h"
#include "ActivityController/ContentValidation.h"
#include "bench/BenchmarkRatios.h"
#include "platform/activitykit/ActivityCenter.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/log/LogSink.h"

namespace {

using platform::Json;

// A countdown as the JavaScript layer writes it, about 1 KB.
std::string typicalState(std::int64_t nextReleaseTs, std::int64_t createdAt) {
  Json state{
      {"type", "countdown"},
      {"createdAt", createdAt},
      {"initiatedBy", "js"},
      {"series",
       {{"seriesId", "series-8f41c2"},
        {"title", "The Lighthouse Keeper's Daughter"},
        {"nextReleaseTs", nextReleaseTs},
        {"chapterNumber", 42},
        {"cover", "https://cdn.example.com/covers/series-8f41c2/cover-large-v3.webp"},
        {"description", "A storm-bound coast, a missing ship and a keeper who will not say what she saw that night."}}},
      {"texts",
       {{"next_chapter_in", "Next chapter in"},
        {"unlocked", "Chapter 42 is unlocked"},
        {"read_now", "Read now"},
        {"time_over", "Time is over"},
        {"finish_label", "Finish reading"}}},
      {"buttons",
       Json::array({{{"label", "Read"}, {"link", "tessaly://series/series-8f41c2/chapter/42"}},
                    {{"label", "Later"}, {"link", "tessaly://library"}},
                    {{"label", "Share"}, {"link", "https://tessaly.example.com/s/series-8f41c2?ref=live-activity"}}})},
      {"colors", {{"background", "#101820"}, {"accent", "#F2AA4C"}, {"text", "#FFFFFF"}, {"muted", "#8A8D91"}}},
      {"reward", {{"timerDurationMs", 900000}, {"amount", 25}, {"currency", "coins"}}},
      {"analytics", {{"campaign", "spring-binge"}, {"variant", "B"}, {"source", "home-carousel"}}},
      {"forceUnlocked", false},
  };
  return state.dump();
}

constexpr std::int64_t kNowMs = 1'767'225'600'000;

void decodeAndValidate(benchmark::State& state) {
  const std::string text = typicalState(kNowMs + 3'600'000, kNowMs);
  const platform::Date now = platform::Date::fromMilliseconds(kNowMs);
  state.SetLabel(std::to_string(text.size()) + " bytes");
  for (auto _ : state) {
    auto decoded = tessaly::decodeActivityState(text);
    auto result = tessaly::validateState(*decoded, now, tessaly::RequireSeries::yes);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(decodeAndValidate);

// The library itself, as a program that uses nlohmann calls it.
void parseWithNlohmann(benchmark::State& state) {
  const std::string text = typicalState(kNowMs + 3'600'000, kNowMs);
  for (auto _ : state) {
    auto parsed = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(parseWithNlohmann);

// The project's reader over nlohmann: depth bound, exact integers.
void parseWithBoundedReader(benchmark::State& state) {
  const std::string text = typicalState(kNowMs + 3'600'000, kNowMs);
  for (auto _ : state) {
    auto parsed = platform::parseJson(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(parseWithBoundedReader);

void parseWithSimdjson(benchmark::State& state) {
  const simdjson::padded_string text(typicalState(kNowMs + 3'600'000, kNowMs));
  simdjson::dom::parser parser;
  for (auto _ : state) {
    auto parsed = parser.parse(text);
    benchmark::DoNotOptimize(parsed.error());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(parseWithSimdjson);

// Half rewards, half countdowns, distinct creation times: every check ends all
// but two.
void endDuplicateActivities(benchmark::State& state) {
  auto& center = platform::ActivityCenter::shared();
  auto module = std::make_shared<tessaly::ActivityControllerModule>();
  const auto count = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    center.dismiss();
    center.purgeDismissed();
    platform::LogSink::debug().clear();
    for (std::int64_t i = 0; i < count; ++i) {
      const std::string text = i % 2 == 0 ? typicalState(kNowMs + 3'600'000 + i, kNowMs + i)
                                          : Json{{"type", "reward"}, {"createdAt", kNowMs + i}}.dump();
      center.request(std::string(liveactivity::WidgetAttributes::kTypeName), Json::object(),
                     {liveactivity::WidgetAttributes::ContentState{text}.encode(), std::nullopt, 0}, platform::PushType::Token);
    }
    state.ResumeTiming();
    auto kept = module->endDuplicateActivities();
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(endDuplicateActivities)->Arg(1)->Arg(10)->Arg(100);

// One check as an arrival runs it: two running activities, whose keys the
// last check read, among dismissed ones that the system still lists.
void endDuplicateActivitiesAmongDismissed(benchmark::State& state) {
  auto& center = platform::ActivityCenter::shared();
  auto module = std::make_shared<tessaly::ActivityControllerModule>();
  auto request = [&](const std::string& text) {
    center.request(std::string(liveactivity::WidgetAttributes::kTypeName), Json::object(),
                   {liveactivity::WidgetAttributes::ContentState{text}.encode(), std::nullopt, 0}, platform::PushType::Token);
  };
  center.dismiss();
  center.purgeDismissed();
  for (std::int64_t i = 0; i < state.range(0); ++i) request(typicalState(kNowMs + 3'600'000 + i, kNowMs + i));
  center.dismiss();
  request(typicalState(kNowMs + 3'600'000, kNowMs));
  request(Json{{"type", "reward"}, {"createdAt", kNowMs}}.dump());
  for (auto _ : state) {
    auto kept = module->endDuplicateActivities();
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(endDuplicateActivitiesAmongDismissed)->Arg(0)->Arg(1500);

// A start as the system and the framework see it, with the clock held so
// that nothing dismissed is forgotten: the request, the duplicate check of
// its arrival (which ends the start before it, the same kind), and a list
// of the running ones. Measured among 10 and among 10,000 dismissed
// activities; each start leaves one more, so the count of iterations is
// fixed and small beside the larger size.
constexpr std::int64_t kStartsMeasured = 400;

void startAmongDismissed(benchmark::State& state) {
  platform::Clock::installManual(kNowMs);
  auto& center = platform::ActivityCenter::shared();
  auto module = std::make_shared<tessaly::ActivityControllerModule>();
  const std::string type(liveactivity::WidgetAttributes::kTypeName);
  auto request = [&](const std::string& text) {
    return center.request(type, Json::object(), {liveactivity::WidgetAttributes::ContentState{text}.encode(), std::nullopt, 0},
                          platform::PushType::Token);
  };
  center.dismiss();
  center.purgeDismissed();
  platform::LogSink::debug().clear();
  for (std::int64_t i = 0; i < state.range(0); ++i) request(Json{{"type", "reward"}, {"createdAt", kNowMs + i}}.dump());
  center.dismiss();
  std::int64_t createdAt = kNowMs + state.range(0);
  for (auto _ : state) {
    request(Json{{"type", "reward"}, {"createdAt", ++createdAt}}.dump());
    auto kept = module->endDuplicateActivities();
    auto running = center.runningActivities(type);
    benchmark::DoNotOptimize(kept);
    benchmark::DoNotOptimize(running);
  }
  state.SetLabel(std::to_string(center.snapshots(type).size()) + " listed at the end");
  center.dismiss();
  center.purgeDismissed();
  platform::LogSink::debug().clear();
}
BENCHMARK(startAmongDismissed)->Arg(10)->Arg(10000)->Iterations(kStartsMeasured);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"decodeAndValidate", "parseWithNlohmann"},
                               {"parseWithBoundedReader", "parseWithNlohmann"},
                               {"parseWithSimdjson", "parseWithNlohmann"},
                               {"startAmongDismissed/10000/iterations:400", "startAmongDismissed/10/iterations:400"}});
}
