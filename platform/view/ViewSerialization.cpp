/*
 * Turns views into two forms: JSON values through toJson, and readable text through describe,
 * describeLength and dumpText for dumps and tests. toJson recurses through children, format
 * arguments and modifiers, and lengthJson decides how every length appears. The order in which
 * members are listed here does not reach the written text, since writeJson sorts them. dumpText
 * prints one headline per view with one line per modifier under it, then its format arguments and
 * children indented two more spaces.
 */
#include "platform/view/ViewSerialization.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>

#include "platform/dispatch/Fatal.h"
#include "platform/foundation/Json.h"
#include "platform/view/Overloaded.h"

namespace platform::view {
namespace {

// The style becomes a one-member object keyed "color" or "linearGradient".
Json styleJson(const ShapeStyle& style) {
  return std::visit(Overloaded{
                        [](const Color& color) { return Json{{"color", toJson(color)}}; },
                        [](const LinearGradient& gradient) {
                          Json colors = Json::array();
                          for (const Color& c : gradient.colors) colors.push_back(toJson(c));
                          return Json{{"linearGradient",
                                       {{"colors", colors},
                                        {"startPoint", name(gradient.startPoint)},
                                        {"endPoint", name(gradient.endPoint)}}}};
                        },
                    },
                    style);
}

// For example, a gradient of two colours comes out as "linearGradient(#FF0000, #0000FF, start ->
// end)", using the names of its two points.
std::string styleText(const ShapeStyle& style) {
  return std::visit(Overloaded{
                        [](const Color& color) { return describe(color); },
                        [](const LinearGradient& gradient) {
                          std::string text = "linearGradient(";
                          for (size_t i = 0; i < gradient.colors.size(); ++i) {
                            // Every colour except the first gets ", " in front of it.
                            text += (i ? ", " : "") + describe(gradient.colors[i]);
                          }
                          return text + ", " + name(gradient.startPoint) + " -> " + name(gradient.endPoint) + ")";
                        },
                    },
                    style);
}

// Named optional lengths, the ones with a value only.
void addLengths(Json& object, std::initializer_list<std::pair<const char*, std::optional<double>>> lengths) {
  // A missing length adds no member at all, unlike lengthJson, which would write null.
  for (const auto& [key, value] : lengths) {
    if (value) object[key] = lengthJson(value);
  }
}

// Each length that is present leaves "key: value, " with a trailing separator. With width 20 and
// no height the result is "width: 20, ", and callers either trim that tail or follow it with
// "alignment: ".
std::string lengthsText(std::initializer_list<std::pair<const char*, std::optional<double>>> lengths) {
  std::string text;
  for (const auto& [key, value] : lengths) {
    if (!value) continue;
    text += std::string(key) + ": " + describeLength(value) + ", ";
  }
  return text;
}

// Gives the string as a single-line JSON literal. ensure_ascii is off, so UTF-8 stays as it is,
// and the replace handler substitutes invalid UTF-8 bytes instead of throwing.
std::string quoted(const std::string& text) { return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace); }

// Shows the timer's whole span, not the time left now: a countdown uses end minus start, counting
// up uses 0, and negative spans become 0. Worked example: 3,725,000 ms is 3725 s, which gives
// "1:02:05" with hours shown and "62:05" without.
std::string timerShown(const TimerText& timer) {
  std::int64_t ms = timer.countsDown ? timer.endMs - timer.startMs : 0;
  if (ms < 0) ms = 0;
  const std::int64_t seconds = ms / 1000;
  char buffer[48];
  if (timer.showsHours) {
    // Minutes are taken modulo 60 because the hours are printed separately.
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return buffer;
}

// Gives a one-line summary of the content only; dumpText adds modifiers and children on the lines
// below it.
std::string headline(const View& view) {
  return std::visit(
      Overloaded{
          [](const EmptyView&) { return std::string("EmptyView()"); },
          [](const VStack& s) {
            return "VStack(alignment: " + std::string(name(s.alignment)) + ", spacing: " + describeLength(s.spacing) + ")";
          },
          [](const HStack& s) {
            return "HStack(alignment: " + std::string(name(s.alignment)) + ", spacing: " + describeLength(s.spacing) + ")";
          },
          [&view](const Text& t) {
            switch (t.kind) {
              case Text::Kind::Verbatim: return "Text(verbatim: " + quoted(t.content) + ")";
              case Text::Kind::LocalizedKey: return "Text(key: " + quoted(t.content) + ")";
              case Text::Kind::LocalizedFormat:
                // Format texts also show their displayed text, for example Text(format: "%@ left")
                // = "5 left".
                return "Text(format: " + quoted(t.content) + ") = " + quoted(view.displayedText());
            }
            // Reached only for a Kind value outside the three handled cases.
            VERIFY_NOT_REACHED(t.kind);
          },
          [](const TimerText& t) {
            return std::string("Timer(") + (t.countsDown ? "counting down" : "counting up") +
                   (t.showsHours ? ", hours shown" : "") + ", start: " + std::to_string(t.startMs) +
                   ", end: " + std::to_string(t.endMs) + ") shows " + timerShown(t);
          },
          [](const Image& i) {
            if (i.source == Image::Source::Asset) return "Image(asset: " + quoted(i.assetName) + ")";
            // Shows only the file name, followed by the pixel size as width x height, for example
            // 64x32.
            return "Image(file: " + quoted(i.filePath.filename().string()) + ", " + std::to_string(i.pixelWidth) + "x" +
                   std::to_string(i.pixelHeight) + ")";
          },
          [](const Link& l) { return "Link(url: " + quoted(l.destination.absoluteString()) + ")"; },
          [](const Spacer& s) { return "Spacer(minLength: " + describeLength(s.minLength) + ")"; },
      },
      view.content);
}

}  // namespace

// A full set gives "all". Otherwise it gives an array of edge names in kAllEdges order, which is
// [] for an empty set.
Json toJson(EdgeSet edges) {
  if (edges.isAll()) return "all";
  Json list = Json::array();
  for (Edge edge : kAllEdges) {
    if (edges.contains(edge)) list.push_back(name(edge));
  }
  return list;
}

// Same rule as toJson, but the names are joined with "+" (for example top+bottom), and an empty
// set reads "none".
std::string describe(EdgeSet edges) {
  if (edges.isAll()) return "all";
  std::string text;
  for (Edge edge : kAllEdges) {
    if (!edges.contains(edge)) continue;
    if (!text.empty()) text += "+";
    text += name(edge);
  }
  return text.empty() ? "none" : text;
}

// No value or NaN gives null, and infinities become strings because JSON has no infinite number.
Json lengthJson(std::optional<double> length) {
  if (!length) return nullptr;
  if (std::isinf(*length)) return *length > 0 ? "infinity" : "-infinity";
  if (std::isnan(*length)) return nullptr;
  // Whole lengths as integers, so 13 reads as 13 and not 13.0.
  if (std::trunc(*length) == *length && std::fabs(*length) < 9.0e15) return static_cast<std::int64_t>(*length);
  return *length;
}

// No value gives "nil" and infinities give "inf" or "-inf". Everything else uses lengthJson's
// dump, so 13.0 reads "13", 0.5 reads "0.5" and NaN reads "null".
std::string describeLength(std::optional<double> length) {
  if (!length) return "nil";
  if (std::isinf(*length)) return *length > 0 ? "inf" : "-inf";
  return lengthJson(length).dump();
}

Json toJson(const Color& color) {
  // A standard name takes precedence: the components are not written at all then.
  if (!color.standardName.empty()) return Json{{"standard", color.standardName}, {"opacity", lengthJson(color.opacity)}};
  return Json{{"red", lengthJson(color.red)},
              {"green", lengthJson(color.green)},
              {"blue", lengthJson(color.blue)},
              {"opacity", lengthJson(color.opacity)}};
}

std::string describe(const Color& color) {
  std::string text;
  if (!color.standardName.empty()) {
    text = color.standardName;
  } else {
    char hex[16];
    // Each component is clamped to [0, 1], scaled to 255 and rounded. So 0.5 gives 127.5, which
    // rounds to 128, or "80", and red 1, green 0.5, blue 0 prints "#FF8000".
    auto byte = [](double c) { return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0)); };
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", byte(color.red), byte(color.green), byte(color.blue));
    text = hex;
  }
  // Opacity is added only when it is not exactly 1, as in "#FF8000 @0.5".
  if (color.opacity != 1) text += " @" + describeLength(color.opacity);
  return text;
}

// Each modifier becomes a one-member object keyed by its kind. Missing optional lengths in padding
// and frames leave their members out, while an unset weight, line limit or ignoresSafeAreaEdges is
// written as null.
Json toJson(const Modifier& modifier) {
  return std::visit(
      Overloaded{
          [](const FontModifier& m) {
            Json font{{"size", lengthJson(m.font.size)}, {"design", name(m.font.design)}};
            font["weight"] = m.font.weight ? Json(name(*m.font.weight)) : Json(nullptr);
            return Json{{"font", std::move(font)}};
          },
          [](const MonospacedDigit&) { return Json{{"monospacedDigit", true}}; },
          [](const ForegroundColor& m) { return Json{{"foregroundColor", toJson(m.color)}}; },
          [](const Padding& m) {
            Json edges = Json::object();
            addLengths(edges, {{"top", m.top}, {"leading", m.leading}, {"bottom", m.bottom}, {"trailing", m.trailing}});
            return Json{{"padding", std::move(edges)}};
          },
          [](const Frame& m) {
            Json frame{{"alignment", name(m.alignment)}};
            addLengths(frame, {{"width", m.width}, {"height", m.height}});
            return Json{{"frame", std::move(frame)}};
          },
          [](const FlexibleFrame& m) {
            Json frame{{"alignment", name(m.alignment)}};
            addLengths(frame, {{"minWidth", m.minWidth},
                               {"idealWidth", m.idealWidth},
                               {"maxWidth", m.maxWidth},
                               {"minHeight", m.minHeight},
                               {"idealHeight", m.idealHeight},
                               {"maxHeight", m.maxHeight}});
            return Json{{"flexibleFrame", std::move(frame)}};
          },
          [](const Background& m) {
            Json background{{"style", styleJson(m.style)}};
            background["ignoresSafeAreaEdges"] = m.ignoresSafeAreaEdges ? toJson(*m.ignoresSafeAreaEdges) : Json(nullptr);
            return Json{{"background", std::move(background)}};
          },
          [](const ClipShape& m) {
            return Json{{"clipShape",
                         {{"shape", "roundedRectangle"},
                          {"cornerRadius", lengthJson(m.shape.cornerRadius)},
                          {"style", name(m.shape.style)}}}};
          },
          [](const LineLimit& m) { return Json{{"lineLimit", m.lines ? Json(*m.lines) : Json(nullptr)}}; },
          [](const MultilineTextAlignment& m) { return Json{{"multilineTextAlignment", name(m.alignment)}}; },
          [](const Resizable& m) {
            return Json{{"resizable",
                         {{"resizingMode", name(m.mode)},
                          {"capInsets",
                           {{"top", lengthJson(m.capInsets.top)},
                            {"leading", lengthJson(m.capInsets.leading)},
                            {"bottom", lengthJson(m.capInsets.bottom)},
                            {"trailing", lengthJson(m.capInsets.trailing)}}}}}};
          },
          [](const AspectRatio& m) {
            return Json{{"aspectRatio", {{"ratio", lengthJson(m.ratio)}, {"contentMode", name(m.contentMode)}}}};
          },
      },
      modifier);
}

std::string describe(const Modifier& modifier) {
  return std::visit(
      Overloaded{
          [](const FontModifier& m) {
            return "font(system, size: " + describeLength(m.font.size) +
                   ", weight: " + (m.font.weight ? name(*m.font.weight) : "default") +
                   ", design: " + name(m.font.design) + ")";
          },
          [](const MonospacedDigit&) { return std::string("monospacedDigit()"); },
          [](const ForegroundColor& m) { return "foregroundColor(" + describe(m.color) + ")"; },
          [](const Padding& m) {
            std::string text =
                lengthsText({{"top", m.top}, {"leading", m.leading}, {"bottom", m.bottom}, {"trailing", m.trailing}});
            // Trims lengthsText's trailing ", ", so top 8 and leading 4 gives "padding(top: 8,
            // leading: 4)" and no edges gives "padding()".
            if (text.size() >= 2) text.resize(text.size() - 2);
            return "padding(" + text + ")";
          },
          [](const Frame& m) {
            // Here the trailing ", " from lengthsText is kept and separates the last length from
            // "alignment: ".
            return "frame(" + lengthsText({{"width", m.width}, {"height", m.height}}) + "alignment: " + name(m.alignment) + ")";
          },
          [](const FlexibleFrame& m) {
            return "frame(" +
                   lengthsText({{"minWidth", m.minWidth},
                                {"idealWidth", m.idealWidth},
                                {"maxWidth", m.maxWidth},
                                {"minHeight", m.minHeight},
                                {"idealHeight", m.idealHeight},
                                {"maxHeight", m.maxHeight}}) +
                   "alignment: " + name(m.alignment) + ")";
          },
          [](const Background& m) {
            std::string text = "background(" + styleText(m.style);
            if (m.ignoresSafeAreaEdges) text += ", ignoresSafeAreaEdges: " + describe(*m.ignoresSafeAreaEdges);
            return text + ")";
          },
          [](const ClipShape& m) {
            return "clipShape(roundedRectangle(cornerRadius: " + describeLength(m.shape.cornerRadius) +
                   ", style: " + name(m.shape.style) + "))";
          },
          [](const LineLimit& m) { return "lineLimit(" + (m.lines ? std::to_string(*m.lines) : std::string("nil")) + ")"; },
          [](const MultilineTextAlignment& m) { return std::string("multilineTextAlignment(") + name(m.alignment) + ")"; },
          [](const Resizable& m) {
            // The inset values are not printed; the text only says whether they differ from a
            // default EdgeInsets.
            const bool noInsets = m.capInsets == EdgeInsets{};
            return std::string("resizable(") + (noInsets ? "" : "capInsets, ") + "resizingMode: " + name(m.mode) + ")";
          },
          [](const AspectRatio& m) {
            return "aspectRatio(" + describeLength(m.ratio) + ", contentMode: " + name(m.contentMode) + ")";
          },
      },
      modifier);
}

// The content's members come first, then children or label, modifiers and name are added on top,
// which is the same member set that appendJsonText writes.
Json toJson(const View& view) {
  Json json = std::visit(
      Overloaded{
          [](const EmptyView&) { return Json{{"view", "empty"}}; },
          [](const VStack& s) {
            return Json{{"view", "vstack"}, {"alignment", name(s.alignment)}, {"spacing", lengthJson(s.spacing)}};
          },
          [](const HStack& s) {
            return Json{{"view", "hstack"}, {"alignment", name(s.alignment)}, {"spacing", lengthJson(s.spacing)}};
          },
          [](const Text& t) {
            Json text{{"view", "text"}};
            text[t.kind == Text::Kind::Verbatim ? "verbatim" : "key"] = t.content;
            if (t.kind == Text::Kind::LocalizedFormat) {
              Json arguments = Json::array();
              for (const View& argument : t.arguments) arguments.push_back(toJson(argument));
              text["arguments"] = std::move(arguments);
            }
            return text;
          },
          [](const TimerText& t) {
            Json timer{{"view", "timer"},
                       {"start", t.startMs},
                       {"end", t.endMs},
                       {"countsDown", t.countsDown},
                       {"showsHours", t.showsHours}};
            timer["pauseTime"] = t.pauseTimeMs ? Json(*t.pauseTimeMs) : Json(nullptr);
            return timer;
          },
          [](const Image& i) {
            if (i.source == Image::Source::Asset) return Json{{"view", "image"}, {"asset", i.assetName}};
            return Json{{"view", "image"},
                        {"file", i.filePath.filename().string()},
                        {"pixelWidth", i.pixelWidth},
                        {"pixelHeight", i.pixelHeight}};
          },
          [](const Link& l) { return Json{{"view", "link"}, {"url", l.destination.absoluteString()}}; },
          [](const Spacer& s) { return Json{{"view", "spacer"}, {"minLength", lengthJson(s.minLength)}}; },
      },
      view.content);
  // Stacks and links always get their array, even an empty one; the array is named "label" for a
  // link.
  if (view.as<VStack>() || view.as<HStack>() || view.as<Link>()) {
    Json children = Json::array();
    for (const View& child : view.children()) children.push_back(toJson(child));
    json[view.as<Link>() ? "label" : "children"] = std::move(children);
  }
  if (!view.modifiers.empty()) {
    Json modifiers = Json::array();
    for (const Modifier& m : view.modifiers) modifiers.push_back(toJson(m));
    json["modifiers"] = std::move(modifiers);
  }
  // The name member appears only when a name was set.
  if (!view.name.empty()) json["name"] = view.name;
  return json;
}

// indent is the number of leading spaces for this view; each nested level adds 2.
std::string dumpText(const View& view, int indent) {
  const std::string pad(static_cast<size_t>(indent), ' ');
  std::ostringstream out;
  out << pad << headline(view);
  // A component name is appended to the headline line after "  // ".
  if (!view.name.empty()) out << "  // " << view.name;
  out << "\n";
  for (const Modifier& m : view.modifiers) out << pad << "  ." << describe(m) << "\n";
  if (const Text* text = view.as<Text>()) {
    // Format arguments are printed before children. children() is empty for texts, so a given view
    // only ever uses one of these two loops.
    for (const View& argument : text->arguments) out << dumpText(argument, indent + 2);
  }
  for (const View& child : view.children()) out << dumpText(child, indent + 2);
  return out.str();
}

}  // namespace platform::view
