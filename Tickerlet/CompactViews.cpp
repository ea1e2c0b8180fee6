/*
 * Draws the compact-region views: a bold countdown to the end time, and, once unlocked, a green
 * "read" text that links to the continue button's link. The two unlocked views share readLink and
 * differ only in font size (15 or 13) and view name.
 */
#include "Tickerlet/CompactViews.h"

#include <string>
#include <utility>

#include "Tickerlet/ColorFromHex.h"
#include "Tickerlet/CountdownText.h"
#include "platform/foundation/URL.h"

namespace tickerlet {

using namespace platform::view;

namespace {

// Only the continue button's link is used: neither of its labels is shown.
View readLink(const ActivityState::TranslationKeys& translation,
              const std::optional<ActivityState::ButtonEntry>& continueButton, double fontSize, std::string name) {
  // Each early return keeps the view name, so the region is named the same whether or not a link
  // is shown.
  if (!continueButton) return View::empty().named(std::move(name));
  auto url = platform::URL::parse(continueButton->link);
  if (!url) return View::empty().named(std::move(name));
  View label =
      View::verbatim(translation.read).font(semiboldSystemFont(fontSize)).foregroundColor(colorFromHex("#22B870"));
  return View::link(std::move(*url), std::move(label)).named(std::move(name));
}

}  // namespace

View CountdownCompactView::body() const {
  // Monospaced digits and a fixed frame width keep the region's size steady as the countdown's
  // digits change.
  return countdownTimer(endTimestamp)
      .font(Font::system(fontSize, FontWeight::Bold))
      .foregroundColor(countdownColor)
      .monospacedDigit()
      .multilineTextAlignment(TextAlignment::Trailing)
      .frame(frameWidth, std::nullopt, Alignment::Center)
      .named("CountdownCompactView");
}

View CountdownCompactViewUnlocked::body() const {
  return readLink(translation, continueButton, 15, "CountdownCompactViewUnlocked");
}

View RewardsCountdownCompactViewUnlocked::body() const {
  return readLink(translation, continueButton, 13, "RewardsCountdownCompactViewUnlocked");
}

}  // namespace tickerlet
