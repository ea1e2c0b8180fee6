/*
 * Builds view values and reads them back. Each static factory wraps one content alternative
 * through make. The rvalue-qualified modifier methods append to the modifier list in call order
 * and then move the view on, so a chain such as View::verbatim(...).font(...).padding(...) builds
 * one value without copies. The stack and link factories filter out empty children as they come
 * in. The read side (children, displayedText, findAll, find) only walks the finished tree.
 */
#include "platform/view/View.h"

#include <utility>

#include "platform/dispatch/Fatal.h"

namespace platform::view {
namespace {

// Only views that are isEmpty are removed, meaning EmptyView content with no modifiers; an
// EmptyView that carries a modifier stays in the list.
std::vector<View> withoutEmpty(std::vector<View> views) {
  std::erase_if(views, [](const View& v) { return v.isEmpty(); });
  return views;
}

// Every factory goes through here, so a new view starts with no modifiers and a blank name.
View make(View::Content content) {
  View view;
  view.content = std::move(content);
  return view;
}

}  // namespace

// Gives the length that padding() stored for one edge, or none when that edge was not in the set
// it was given.
std::optional<double> Padding::on(Edge edge) const {
  switch (edge) {
    case Edge::Top: return top;
    case Edge::Leading: return leading;
    case Edge::Bottom: return bottom;
    case Edge::Trailing: return trailing;
  }
  // Reached only for an Edge value outside the four handled cases.
  VERIFY_NOT_REACHED(edge);
}

// The with-methods each return a changed copy, so they chain:
// FlexibleFrame::aligned(a).withMinWidth(10).withMaxWidth(200) sets those two bounds and leaves
// the other lengths unset.
FlexibleFrame FlexibleFrame::aligned(Alignment alignment) {
  FlexibleFrame frame;
  frame.alignment = alignment;
  return frame;
}

FlexibleFrame FlexibleFrame::withMinWidth(double length) const {
  FlexibleFrame copy = *this;
  copy.minWidth = length;
  return copy;
}

FlexibleFrame FlexibleFrame::withMaxWidth(double length) const {
  FlexibleFrame copy = *this;
  copy.maxWidth = length;
  return copy;
}

FlexibleFrame FlexibleFrame::withMinHeight(double length) const {
  FlexibleFrame copy = *this;
  copy.minHeight = length;
  return copy;
}

FlexibleFrame FlexibleFrame::withMaxHeight(double length) const {
  FlexibleFrame copy = *this;
  copy.maxHeight = length;
  return copy;
}

View View::empty() { return make(EmptyView{}); }

View View::vstack(HorizontalAlignment alignment, std::optional<double> spacing, std::vector<View> children) {
  return make(VStack{alignment, spacing, withoutEmpty(std::move(children))});
}

View View::hstack(VerticalAlignment alignment, std::optional<double> spacing, std::vector<View> children) {
  return make(HStack{alignment, spacing, withoutEmpty(std::move(children))});
}

View View::verbatim(std::string text) { return make(Text{Text::Kind::Verbatim, std::move(text), {}}); }

View View::localized(std::string key) { return make(Text{Text::Kind::LocalizedKey, std::move(key), {}}); }

View View::localizedFormat(std::string key, std::vector<View> arguments) {
  return make(Text{Text::Kind::LocalizedFormat, std::move(key), std::move(arguments)});
}

View View::timer(TimerText timer) { return make(timer); }

View View::assetImage(std::string assetName) {
  Image image;
  image.source = Image::Source::Asset;
  image.assetName = std::move(assetName);
  return make(std::move(image));
}

View View::fileImage(std::filesystem::path path, int pixelWidth, int pixelHeight) {
  Image image;
  image.source = Image::Source::File;
  image.filePath = std::move(path);
  image.pixelWidth = pixelWidth;
  image.pixelHeight = pixelHeight;
  return make(std::move(image));
}

// The label goes into a one-element vector so the same empty-view filter as the stacks can apply:
// an empty label leaves the Link with no label views at all.
View View::link(URL destination, View label) {
  std::vector<View> labels;
  labels.push_back(std::move(label));
  return make(Link{std::move(destination), withoutEmpty(std::move(labels))});
}

View View::spacer(std::optional<double> minLength) { return make(Spacer{minLength}); }

// Modifiers keep call order, so .padding(...).background(...) records padding before background.
// Because the view is moved out, these methods only bind to temporaries or std::move'd views.
View View::font(Font font) && {
  modifiers.emplace_back(FontModifier{font});
  return std::move(*this);
}

View View::monospacedDigit() && {
  modifiers.emplace_back(MonospacedDigit{});
  return std::move(*this);
}

View View::foregroundColor(Color color) && {
  modifiers.emplace_back(ForegroundColor{std::move(color)});
  return std::move(*this);
}

// Only the edges in the set get a length: padding({Top, Bottom}, 8) sets top and bottom to 8 and
// leaves leading and trailing unset, which the serialisers then omit.
View View::padding(EdgeSet edges, double length) && {
  Padding padding;
  if (edges.contains(Edge::Top)) padding.top = length;
  if (edges.contains(Edge::Leading)) padding.leading = length;
  if (edges.contains(Edge::Bottom)) padding.bottom = length;
  if (edges.contains(Edge::Trailing)) padding.trailing = length;
  modifiers.emplace_back(padding);
  return std::move(*this);
}

View View::frame(std::optional<double> width, std::optional<double> height, Alignment alignment) && {
  modifiers.emplace_back(Frame{width, height, alignment});
  return std::move(*this);
}

View View::frame(FlexibleFrame frame) && {
  modifiers.emplace_back(frame);
  return std::move(*this);
}

View View::background(ShapeStyle style, std::optional<EdgeSet> ignoresSafeAreaEdges) && {
  modifiers.emplace_back(Background{std::move(style), ignoresSafeAreaEdges});
  return std::move(*this);
}

View View::clipShape(RoundedRectangle shape) && {
  modifiers.emplace_back(ClipShape{shape});
  return std::move(*this);
}

View View::lineLimit(std::optional<int> lines) && {
  modifiers.emplace_back(LineLimit{lines});
  return std::move(*this);
}

View View::multilineTextAlignment(TextAlignment alignment) && {
  modifiers.emplace_back(MultilineTextAlignment{alignment});
  return std::move(*this);
}

View View::resizable(EdgeInsets capInsets, ResizingMode mode) && {
  modifiers.emplace_back(Resizable{capInsets, mode});
  return std::move(*this);
}

View View::aspectRatio(std::optional<double> ratio, ContentMode contentMode) && {
  modifiers.emplace_back(AspectRatio{ratio, contentMode});
  return std::move(*this);
}

// Replaces any name set earlier, so in a chain the last named() call wins.
View View::named(std::string componentName) && {
  name = std::move(componentName);
  return std::move(*this);
}

// For views without children this returns a function-local static empty vector, which lets every
// case return a reference that stays valid.
const std::vector<View>& View::children() const {
  static const std::vector<View> none;
  if (const auto* v = as<VStack>()) return v->children;
  if (const auto* h = as<HStack>()) return h->children;
  if (const auto* l = as<Link>()) return l->label;
  return none;
}

// Non-text views give an empty string; verbatim texts and plain keys give their content unchanged.
std::string View::displayedText() const {
  const Text* text = as<Text>();
  if (text == nullptr) return {};
  if (text->kind != Text::Kind::LocalizedFormat) return text->content;
  std::string shown;
  size_t next = 0;
  // Each "%@" takes the next argument's displayed text, so nested format texts expand recursively.
  // Worked example: "%@ of %@" with arguments "3" and "5" gives "3 of 5"; with only "3" it gives
  // "3 of ", because a placeholder with no argument left adds nothing.
  for (size_t i = 0; i < text->content.size(); ++i) {
    // At the last character compare() sees only one character, so a trailing "%" never matches and
    // is copied as it stands.
    if (text->content.compare(i, 2, "%@") == 0) {
      if (next < text->arguments.size()) shown += text->arguments[next].displayedText();
      ++next;
      // Skips the '@' of the placeholder that was just matched.
      ++i;
    } else {
      shown += text->content[i];
    }
  }
  return shown;
}

// The walk is pre-order, with a view before its descendants. It goes through children(), so the
// arguments of format texts are not searched.
std::vector<const View*> View::findAll(const std::string& componentName) const {
  std::vector<const View*> found;
  if (name == componentName) found.push_back(this);
  for (const View& child : children()) {
    auto below = child.findAll(componentName);
    found.insert(found.end(), below.begin(), below.end());
  }
  return found;
}

// Returns the first match in findAll's pre-order, or null when nothing carries that name.
const View* View::find(const std::string& componentName) const {
  auto found = findAll(componentName);
  return found.empty() ? nullptr : found.front();
}

}  // namespace platform::view
