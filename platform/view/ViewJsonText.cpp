/*
 * Writes a view, a Dynamic Island or a presentation as compact JSON straight into the caller's
 * string. Overloaded write functions walk the tree, and each one emits its members by hand in
 * ascending key order so the bytes match the sorted output of writeJson. The TextWriter they all
 * share keeps a single flag that says whether the next value needs a comma. Each public entry
 * makes its own TextWriter over the caller's string and only appends to it, so several calls can
 * fill one buffer.
 */
#include "platform/view/ViewJsonText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/dispatch/Fatal.h"
#include "platform/foundation/Json.h"
#include "platform/view/Overloaded.h"

namespace platform::view {
namespace {

// Compact JSON written as it goes. The writer of the JSON value sorts the
// members of an object by key, so every object below names its members in
// that order; the tests compare both writers over every kind of view.
class TextWriter {
public:
  // The writer keeps only a reference, so out must outlive it. first_ starts true, which means the
  // first value written gets no leading comma.
  explicit TextWriter(std::string& out) : out_(out) {}

  // Containers get their separating comma from open() and close(); callers never write commas
  // themselves.
  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }
  // A member's key (a short plain name); its value comes next. One append
  // for the separator, the quoted name and the colon: a render writes
  // hundreds of keys.
  void key(std::string_view name) {
    // The buffer holds up to kLongestKey characters plus four more: an optional comma, two quotes
    // and the colon.
    char text[kLongestKey + 4];
    // A longer key stops the process instead of overrunning the stack buffer.
    if (name.size() > kLongestKey) fatalError("ViewJsonText: a key longer than the writer's buffer");
    std::size_t size = 0;
    if (!first_) text[size++] = ',';
    text[size++] = '"';
    name.copy(text + size, name.size());
    size += name.size();
    text[size++] = '"';
    text[size++] = ':';
    out_.append(text, size);
    // Setting first_ means the value that follows the key is written with no comma in front of it.
    first_ = true;
  }

  void string(std::string_view text) {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      // One control byte, non-ASCII byte, quote or backslash sends the whole string to the slow
      // path. For example, Hi goes out directly as "Hi", while a string holding an accented letter
      // goes through writeJson.
      if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') {
        // Escapes and UTF-8 (with its replacement of invalid bytes) as the
        // value's writer does them.
        separate();
        out_ += writeJson(Json(std::string(text)));
        return;
      }
    }
    // Fast path: the opening quote gets a comma in front only when a sibling value came before it.
    out_.append(first_ ? "\"" : ",\"", first_ ? 1 : 2);
    first_ = false;
    out_.append(text);
    out_ += '"';
  }
  void integer(std::int64_t value) {
    separate();
    char digits[24];
    // 24 bytes covers the longest int64 text, which is 20 characters for the most negative value.
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out_.append(digits, static_cast<std::size_t>(result.ptr - digits));
  }
  void boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
  }
  void null() {
    separate();
    out_ += "null";
  }
  // As lengthJson gives it.
  void length(std::optional<double> length) {
    // Follows lengthJson case by case: none and NaN give null, infinities give the strings
    // "infinity" and "-infinity", whole values such as 13.0 give "13", and others such as 0.5 go
    // to the double formatter.
    if (!length || std::isnan(*length)) return null();
    if (std::isinf(*length)) return string(*length > 0 ? "infinity" : "-infinity");
    // Below 9.0e15 a whole double converts to int64 exactly, so the integer text carries the same
    // value.
    if (std::trunc(*length) == *length && std::fabs(*length) < 9.0e15) return integer(static_cast<std::int64_t>(*length));
    separate();
    // The value's writer formats doubles with this function (shortest text
    // that reads back the same); the standard library's may differ from it.
    char digits[64];
    const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, *length);
    out_.append(digits, static_cast<std::size_t>(end - digits));
  }

  void member(std::string_view name, std::string_view text) {
    key(name);
    string(text);
  }
  void lengthMember(std::string_view name, std::optional<double> value) {
    key(name);
    length(value);
  }
  // A member only when the length is given.
  void optionalLength(std::string_view name, std::optional<double> value) {
    if (value) lengthMember(name, value);
  }

private:
  static constexpr std::size_t kLongestKey = 32;

  // Only scalar values come through here; it writes a comma when a sibling came first and then
  // marks that one now exists.
  void separate() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  // A container that is not first is opened as ",{" or ",[". Setting first_ afterwards keeps its
  // own first member free of a comma.
  void open(char bracket) {
    const char text[2] = {',', bracket};
    out_.append(first_ ? text + 1 : text, first_ ? 1 : 2);
    first_ = true;
  }
  // Clearing first_ makes the sibling after the closed container get a comma.
  void close(char bracket) {
    out_ += bracket;
    first_ = false;
  }

  std::string& out_;
  bool first_ = true;
};

void write(TextWriter& w, const View& view);

// A named standard colour writes only opacity and standard. Otherwise the four components are
// written in the sorted order blue, green, opacity, red.
void write(TextWriter& w, const Color& color) {
  w.beginObject();
  if (!color.standardName.empty()) {
    w.lengthMember("opacity", color.opacity);
    w.member("standard", color.standardName);
  } else {
    w.lengthMember("blue", color.blue);
    w.lengthMember("green", color.green);
    w.lengthMember("opacity", color.opacity);
    w.lengthMember("red", color.red);
  }
  w.endObject();
}

// A full set is the string "all". Any other set is an array of edge names in kAllEdges order, so
// an empty set gives [], just as toJson(EdgeSet) does.
void write(TextWriter& w, EdgeSet edges) {
  if (edges.isAll()) return w.string("all");
  w.beginArray();
  for (Edge edge : kAllEdges) {
    if (edges.contains(edge)) w.string(name(edge));
  }
  w.endArray();
}

// The style becomes a one-member object keyed by its alternative. A gradient's members are written
// in sorted order: colors, endPoint, startPoint.
void write(TextWriter& w, const ShapeStyle& style) {
  w.beginObject();
  std::visit(Overloaded{
                 [&w](const Color& color) {
                   w.key("color");
                   write(w, color);
                 },
                 [&w](const LinearGradient& gradient) {
                   w.key("linearGradient");
                   w.beginObject();
                   w.key("colors");
                   w.beginArray();
                   for (const Color& c : gradient.colors) write(w, c);
                   w.endArray();
                   w.member("endPoint", name(gradient.endPoint));
                   w.member("startPoint", name(gradient.startPoint));
                   w.endObject();
                 },
             },
             style);
  w.endObject();
}

// The object of one modifier: {"<kind>": <its values>}.
void write(TextWriter& w, const Modifier& modifier) {
  // Each alternative writes exactly one key and its value. Nested objects follow sorted key order
  // too; for example font writes design, size, then weight, with weight null when it is unset.
  w.beginObject();
  std::visit(Overloaded{
                 [&w](const FontModifier& m) {
                   w.key("font");
                   w.beginObject();
                   w.member("design", name(m.font.design));
                   w.lengthMember("size", m.font.size);
                   w.key("weight");
                   if (m.font.weight) {
                     w.string(name(*m.font.weight));
                   } else {
                     w.null();
                   }
                   w.endObject();
                 },
                 [&w](const MonospacedDigit&) {
                   w.key("monospacedDigit");
                   w.boolean(true);
                 },
                 [&w](const ForegroundColor& m) {
                   w.key("foregroundColor");
                   write(w, m.color);
                 },
                 [&w](const Padding& m) {
                   w.key("padding");
                   w.beginObject();
                   // Only the edges that were given are written, so a padding with no edges comes
                   // out as {"padding":{}}.
                   w.optionalLength("bottom", m.bottom);
                   w.optionalLength("leading", m.leading);
                   w.optionalLength("top", m.top);
                   w.optionalLength("trailing", m.trailing);
                   w.endObject();
                 },
                 [&w](const Frame& m) {
                   w.key("frame");
                   w.beginObject();
                   w.member("alignment", name(m.alignment));
                   w.optionalLength("height", m.height);
                   w.optionalLength("width", m.width);
                   w.endObject();
                 },
                 [&w](const FlexibleFrame& m) {
                   w.key("flexibleFrame");
                   w.beginObject();
                   w.member("alignment", name(m.alignment));
                   w.optionalLength("idealHeight", m.idealHeight);
                   w.optionalLength("idealWidth", m.idealWidth);
                   w.optionalLength("maxHeight", m.maxHeight);
                   w.optionalLength("maxWidth", m.maxWidth);
                   w.optionalLength("minHeight", m.minHeight);
                   w.optionalLength("minWidth", m.minWidth);
                   w.endObject();
                 },
                 [&w](const Background& m) {
                   w.key("background");
                   w.beginObject();
                   w.key("ignoresSafeAreaEdges");
                   if (m.ignoresSafeAreaEdges) {
                     write(w, *m.ignoresSafeAreaEdges);
                   } else {
                     w.null();
                   }
                   w.key("style");
                   write(w, m.style);
                   w.endObject();
                 },
                 [&w](const ClipShape& m) {
                   w.key("clipShape");
                   w.beginObject();
                   // Members follow sorted order: cornerRadius, shape, style, with the shape
                   // always "roundedRectangle".
                   w.lengthMember("cornerRadius", m.shape.cornerRadius);
                   w.member("shape", "roundedRectangle");
                   w.member("style", name(m.shape.style));
                   w.endObject();
                 },
                 [&w](const LineLimit& m) {
                   w.key("lineLimit");
                   if (m.lines) {
                     // A set line count is written as an integer and no limit as null; the key is
                     // always present.
                     w.integer(*m.lines);
                   } else {
                     w.null();
                   }
                 },
                 [&w](const MultilineTextAlignment& m) { w.member("multilineTextAlignment", name(m.alignment)); },
                 [&w](const Resizable& m) {
                   w.key("resizable");
                   w.beginObject();
                   w.key("capInsets");
                   w.beginObject();
                   // All four cap insets are always written, unlike padding, which skips edges
                   // that are not set.
                   w.lengthMember("bottom", m.capInsets.bottom);
                   w.lengthMember("leading", m.capInsets.leading);
                   w.lengthMember("top", m.capInsets.top);
                   w.lengthMember("trailing", m.capInsets.trailing);
                   w.endObject();
                   w.member("resizingMode", name(m.mode));
                   w.endObject();
                 },
                 [&w](const AspectRatio& m) {
                   w.key("aspectRatio");
                   w.beginObject();
                   w.member("contentMode", name(m.contentMode));
                   w.lengthMember("ratio", m.ratio);
                   w.endObject();
                 },
             },
             modifier);
  w.endObject();
}

// The key and the array are written even for an empty list, giving "children":[] just as toJson
// does.
void writeViews(TextWriter& w, std::string_view key, const std::vector<View>& views) {
  w.key(key);
  w.beginArray();
  for (const View& v : views) write(w, v);
  w.endArray();
}

// Every view object holds "modifiers" and "name" (when it has them) between
// the keys of its content that sort before them and those that sort after.
void writeModifiersAndName(TextWriter& w, const View& view) {
  // The modifiers member is left out when the list is empty and name is left out when it is blank,
  // which matches toJson adding them only in those cases.
  if (!view.modifiers.empty()) {
    w.key("modifiers");
    w.beginArray();
    for (const Modifier& m : view.modifiers) write(w, m);
    w.endArray();
  }
  if (!view.name.empty()) w.member("name", view.name);
}

void write(TextWriter& w, const View& view) {
  w.beginObject();
  // Inside each alternative the calls follow key order; a vstack, for example, writes alignment,
  // children, modifiers, name, spacing, view. Moving any call breaks byte equality with
  // writeJson(toJson(view)).
  std::visit(Overloaded{
                 [&](const EmptyView&) {
                   writeModifiersAndName(w, view);
                   w.member("view", "empty");
                 },
                 [&](const VStack& s) {
                   w.member("alignment", name(s.alignment));
                   writeViews(w, "children", view.children());
                   writeModifiersAndName(w, view);
                   // Spacing is always written, as null when the platform's default is meant.
                   w.lengthMember("spacing", s.spacing);
                   w.member("view", "vstack");
                 },
                 [&](const HStack& s) {
                   w.member("alignment", name(s.alignment));
                   writeViews(w, "children", view.children());
                   writeModifiersAndName(w, view);
                   w.lengthMember("spacing", s.spacing);
                   w.member("view", "hstack");
                 },
                 [&](const Text& t) {
                   // A verbatim text writes modifiers and name before "verbatim", which sorts
                   // after them. A key text writes "arguments" and "key" first, because both sort
                   // before "modifiers".
                   if (t.kind == Text::Kind::Verbatim) {
                     writeModifiersAndName(w, view);
                     w.member("verbatim", t.content);
                   } else {
                     // Only format texts carry an arguments array, as in toJson.
                     if (t.kind == Text::Kind::LocalizedFormat) writeViews(w, "arguments", t.arguments);
                     w.member("key", t.content);
                     writeModifiersAndName(w, view);
                   }
                   w.member("view", "text");
                 },
                 [&](const TimerText& t) {
                   // Timer keys go in the order countsDown, end, modifiers, name, pauseTime,
                   // showsHours, start, view, with pauseTime null when no pause time is set.
                   w.key("countsDown");
                   w.boolean(t.countsDown);
                   w.key("end");
                   w.integer(t.endMs);
                   writeModifiersAndName(w, view);
                   w.key("pauseTime");
                   if (t.pauseTimeMs) {
                     w.integer(*t.pauseTimeMs);
                   } else {
                     w.null();
                   }
                   w.key("showsHours");
                   w.boolean(t.showsHours);
                   w.key("start");
                   w.integer(t.startMs);
                   w.member("view", "timer");
                 },
                 [&](const Image& i) {
                   if (i.source == Image::Source::Asset) {
                     w.member("asset", i.assetName);
                     writeModifiersAndName(w, view);
                   } else {
                     // Only the file's last path component is written, not its directory, matching
                     // toJson.
                     w.member("file", i.filePath.filename().string());
                     writeModifiersAndName(w, view);
                     // "pixelHeight" comes before "pixelWidth" because 'H' sorts before 'W'.
                     w.key("pixelHeight");
                     w.integer(i.pixelHeight);
                     w.key("pixelWidth");
                     w.integer(i.pixelWidth);
                   }
                   w.member("view", "image");
                 },
                 [&](const Link& l) {
                   // The label comes from children(), so it holds zero or one view.
                   writeViews(w, "label", view.children());
                   writeModifiersAndName(w, view);
                   w.member("url", l.destination.absoluteString());
                   w.member("view", "link");
                 },
                 [&](const Spacer& s) {
                   // "minLength" sorts before "modifiers" because 'n' comes before 'o', so
                   // minLength is written first.
                   w.lengthMember("minLength", s.minLength);
                   writeModifiersAndName(w, view);
                   w.member("view", "spacer");
                 },
             },
             view.content);
  w.endObject();
}

// Top-level keys go in the order compactLeading, compactTrailing, contentMargins, expanded,
// keylineTint, minimal. Each margin writes edges, length, mode, and each expanded region writes
// content, position, priority.
void write(TextWriter& w, const DynamicIsland& island) {
  w.beginObject();
  w.key("compactLeading");
  write(w, island.compactLeading);
  w.key("compactTrailing");
  write(w, island.compactTrailing);
  w.key("contentMargins");
  w.beginArray();
  for (const auto& m : island.margins) {
    w.beginObject();
    w.key("edges");
    write(w, m.edges);
    w.lengthMember("length", m.length);
    w.member("mode", name(m.mode));
    w.endObject();
  }
  w.endArray();
  w.key("expanded");
  w.beginArray();
  for (const auto& region : island.expanded) {
    w.beginObject();
    w.key("content");
    write(w, region.content);
    w.member("position", name(region.position));
    w.lengthMember("priority", region.priority);
    w.endObject();
  }
  w.endArray();
  w.key("keylineTint");
  // With no tint colour the keylineTint member is still written, as null.
  if (island.keylineTintColor) {
    write(w, *island.keylineTintColor);
  } else {
    w.null();
  }
  w.key("minimal");
  write(w, island.minimal);
  w.endObject();
}

}  // namespace

// Appends to out and keeps whatever it already held.
void appendJsonText(std::string& out, const View& view) {
  TextWriter w(out);
  write(w, view);
}

void appendJsonText(std::string& out, const DynamicIsland& island) {
  TextWriter w(out);
  write(w, island);
}

// The result is a one-member object keyed by the surface's name. A View is written as the lock
// screen, and any other alternative is read as a DynamicIsland.
void appendJsonText(std::string& out, const ActivityPresentation& presentation) {
  TextWriter w(out);
  w.beginObject();
  if (const View* view = std::get_if<View>(&presentation)) {
    // The surface name passes through key(), so it must fit in the 32-character key buffer.
    w.key(name(ActivitySurface::LockScreen));
    write(w, *view);
  } else {
    w.key(name(ActivitySurface::DynamicIsland));
    write(w, std::get<DynamicIsland>(presentation));
  }
  w.endObject();
}

std::string jsonText(const ActivityPresentation& presentation) {
  std::string out;
  // Reserves space up front, so a typical render appends without repeated regrowth; a larger text
  // simply grows past it.
  out.reserve(8192);
  appendJsonText(out, presentation);
  return out;
}

}  // namespace platform::view
