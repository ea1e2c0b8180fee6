#pragma once
// The view tree: what the extension's views build and the system draws.
// A View is a plain value (copyable, no identity, no shared state): a
// content (stack, text, timer, image, link, spacer or nothing) and the
// ordered list of its modifiers. Builders mirror the declarative style:
//   View::verbatim("Hi").font(Font::system(13)).foregroundColor(c)
// Stacks and link labels leave out children that are empty views without
// modifiers, as the platform does for absent conditional content.
// Building a tree has no side effects and is safe on any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/foundation/URL.h"
#include "platform/view/Modifier.h"

namespace platform::view {

struct View;

struct EmptyView {
  friend bool operator==(const EmptyView&, const EmptyView&) = default;
};

struct VStack {
  HorizontalAlignment alignment = HorizontalAlignment::Center;
  std::optional<double> spacing;  // none: the platform's default spacing
  std::vector<View> children;
  friend bool operator==(const VStack&, const VStack&) = default;
};

struct HStack {
  VerticalAlignment alignment = VerticalAlignment::Center;
  std::optional<double> spacing;
  std::vector<View> children;
  friend bool operator==(const HStack&, const HStack&) = default;
};

struct Text {
  enum class Kind {
    Verbatim,         // shown as it stands
    LocalizedKey,     // looked up in the extension's strings, else shown as the key
    LocalizedFormat,  // a key whose "%@" placeholders take the argument texts in order
  };
  Kind kind = Kind::Verbatim;
  std::string content;
  std::vector<View> arguments;  // texts, each with its own modifiers
  friend bool operator==(const Text&, const Text&) = default;
};

// A text the system keeps counting by itself, over [startMs, endMs].
struct TimerText {
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  bool countsDown = true;
  bool showsHours = true;
  std::optional<std::int64_t> pauseTimeMs;
  friend bool operator==(const TimerText&, const TimerText&) = default;
};

struct Image {
  enum class Source { Asset, File };
  Source source = Source::Asset;
  std::string assetName;           // Source::Asset: an image of the extension's own bundle
  std::filesystem::path filePath;  // Source::File: an image already decoded from this file
  int pixelWidth = 0;
  int pixelHeight = 0;
  friend bool operator==(const Image&, const Image&) = default;
};

struct Link {
  URL destination;
  std::vector<View> label;  // one view, or none when the label is empty
  friend bool operator==(const Link&, const Link&) = default;
};

struct Spacer {
  std::optional<double> minLength;
  friend bool operator==(const Spacer&, const Spacer&) = default;
};

struct View {
  using Content = std::variant<EmptyView, VStack, HStack, Text, TimerText, Image, Link, Spacer>;

  Content content;
  std::vector<Modifier> modifiers;
  std::string name;  // the component that built this view (for dumps and tests); may be empty

  static View empty();
  static View vstack(HorizontalAlignment alignment, std::optional<double> spacing, std::vector<View> children);
  static View hstack(VerticalAlignment alignment, std::optional<double> spacing, std::vector<View> children);
  static View verbatim(std::string text);
  static View localized(std::string key);
  static View localizedFormat(std::string key, std::vector<View> arguments);
  static View timer(TimerText timer);
  static View assetImage(std::string assetName);
  static View fileImage(std::filesystem::path path, int pixelWidth, int pixelHeight);
  static View link(URL destination, View label);
  static View spacer(std::optional<double> minLength = std::nullopt);

  View font(Font font) &&;
  View monospacedDigit() &&;
  View foregroundColor(Color color) &&;
  View padding(EdgeSet edges, double length) &&;
  View frame(std::optional<double> width, std::optional<double> height, Alignment alignment = Alignment::Center) &&;
  View frame(FlexibleFrame frame) &&;
  View background(ShapeStyle style, std::optional<EdgeSet> ignoresSafeAreaEdges = std::nullopt) &&;
  View clipShape(RoundedRectangle shape) &&;
  View lineLimit(std::optional<int> lines) &&;
  View multilineTextAlignment(TextAlignment alignment) &&;
  View resizable(EdgeInsets capInsets = {}, ResizingMode mode = ResizingMode::Stretch) &&;
  View aspectRatio(std::optional<double> ratio, ContentMode contentMode) &&;
  View named(std::string componentName) &&;

  // Inspection, for the system and tests.
  bool isEmpty() const { return std::holds_alternative<EmptyView>(content) && modifiers.empty(); }
  template <class T>
  const T* as() const { return std::get_if<T>(&content); }
  // Stack children or the link label; empty for other views.
  const std::vector<View>& children() const;
  template <class T>
  std::vector<T> modifiersOf() const {
    std::vector<T> found;
    for (const Modifier& m : modifiers) {
      if (const T* value = std::get_if<T>(&m)) found.push_back(*value);
    }
    return found;
  }
  template <class T>
  std::optional<T> modifier() const {
    auto found = modifiersOf<T>();
    if (found.empty()) return std::nullopt;
    return found.front();
  }
  // The text as shown without a localisation table: verbatim texts and keys
  // as they stand, format placeholders replaced by their arguments.
  std::string displayedText() const;
  // Depth-first, this view included.
  std::vector<const View*> findAll(const std::string& componentName) const;
  const View* find(const std::string& componentName) const;

  friend bool operator==(const View&, const View&) = default;
};

}  // namespace platform::view
