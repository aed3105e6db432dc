/*
 * Writes an element and the elements linked below it as indented markup. GetString begins a new
 * text at depth -1 when CheckRenderCount allows it and stores the result with SetString;
 * generateXml writes the opening line, calls the virtual generateXml of each child one level
 * deeper, then writes the closing line. Children are generated again for each repeat, after the
 * current repeat value is set, so links that read that value can give different text. The path of
 * open elements is shared per thread and stops cycles.
 */
#include "Daz_TagNode.h"

#include <vector>

#include "Daz_TagProp.h"
#include "Defines/FloatToInt.h"
#include "Shared.Zurad.h"

namespace {
// Daz_TagTextNode takes links 0 and 1 through createTagChildren and puts its own text on 2, so the
// first two numbers must suit both classes.
enum Link { NameLink = 0, AttributesLink = 1, RepeatCountLink = 2, CurrentRepeatLink = 3, ChildrenLink = 4 };

// The elements whose text is being generated, outermost first: an element linked below itself
// would otherwise recurse without end.
thread_local std::vector<const Daz_TagNode*> t_path;

// Pushes for the length of a scope, so every way out of generateXml leaves the path balanced.
struct OnPath {
  explicit OnPath(const Daz_TagNode* node) { t_path.push_back(node); }
  ~OnPath() { t_path.pop_back(); }
  static bool Holds(const Daz_TagNode* node) {
    for (const Daz_TagNode* n : t_path)
      if (n == node) return true;
    return false;
  }
};
}  // namespace

Daz_TagNode::Daz_TagNode() {
  SetChannelName("TagNode");
  SetChildCreationCount(0);
  createTagChildren();
  SetChildCreateType(LinkRecordFor("Child repeat count", "Value", HostTypes::Value, RepeatCountLink), RepeatCountLink);
  SetChildCreateType(LinkRecordFor("Current child repeat", "Value", HostTypes::Value, CurrentRepeatLink),
                     CurrentRepeatLink);
  SetChildCreateType(LinkRecordFor("Children", "TagNode", TypeGuid(), -1), ChildrenLink);
}

Daz_TagNode::~Daz_TagNode() = default;

void Daz_TagNode::createTagChildren() {
  SetChildCreateType(LinkRecordFor("Name", "Text", HostTypes::Text, NameLink), NameLink);
  SetChildCreateType(LinkRecordFor("Attributes", "TagProp", Daz_TagProp::TypeGuid(), -1), AttributesLink);
}

void Daz_TagNode::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(HostTypes::Value, list);
  AddChannelGuidDepend(Daz_TagProp::TypeGuid(), list);
}

char* Daz_TagNode::GetString() {
  if (CheckRenderCount()) SetString(generateXml(-1).c_str());
  return Daz_StringChannel::GetString();
}

bool Daz_TagNode::ElementName(std::string& name) {
  auto* text = LinkedChannelAs<Daz_StringChannel>(GetChild(NameLink), HostTypes::Text);
  const char* s = text ? text->GetString() : nullptr;
  if (!s) return false;
  name = s;
  return true;
}

std::string Daz_TagNode::generateAttributes() {
  std::string out;
  for (int p = 0; p < GetChildLinkPositionCount(AttributesLink); ++p) {
    auto* prop = LinkedChannelAs<Daz_TagProp>(GetChildFromLinkPosition(AttributesLink, p), Daz_TagProp::TypeGuid());
    if (!prop) continue;
    const std::string name = prop->GetName();
    if (name.empty()) continue;
    out += " " + name + "=\"" + prop->GetValue() + "\"";
  }
  return out;
}

std::string Daz_TagNode::generateXml(int depth) {
  std::string name;
  // An element already on the path gives nothing: with a above b and b above a, the inner a is
  // left out and b still closes normally.
  if (!ElementName(name) || OnPath::Holds(this)) return std::string();
  // The top depth -1 gives no tabs and depth 0 gives one. Lower depths are held at none, since a
  // negative count would become a huge size_t.
  const std::string indent(static_cast<size_t>(depth < -1 ? 0 : depth + 1), '\t');
  std::string out = indent + "<" + name + generateAttributes();
  const int children = GetChildLinkPositionCount(ChildrenLink);
  // Counts link positions, not usable elements: a linked channel of another kind still leads to
  // separate opening and closing lines.
  if (children == 0) return out + " />\n";
  out += ">\n";
  int repeat = 1;
  if (auto* count = LinkedChannelAs<Daz_FloatChannel>(GetChildFromLinkPosition(RepeatCountLink, 0), HostTypes::Value)) {
    // Truncated as the processor does: NaN and values out of range give a negative number.
    repeat = CoreFramework::FloatToInt(count->GetFloat());
    if (repeat < 0) repeat = 0;
  }
  OnPath guard(this);
  for (int r = 0; r < repeat; ++r) {
    // Counts from 0, so two repeats set 0 and then 1, and 1 stays afterwards. With no repeats the
    // channel is untouched.
    if (auto* current =
            LinkedChannelAs<Daz_FloatChannel>(GetChildFromLinkPosition(CurrentRepeatLink, 0), HostTypes::Value))
      current->SetFloat(static_cast<float>(r));
    for (int p = 0; p < GetChildLinkPositionCount(ChildrenLink); ++p)
      if (auto* child = LinkedChannelAs<Daz_TagNode>(GetChildFromLinkPosition(ChildrenLink, p), TypeGuid()))
        out += child->generateXml(depth + 1);
  }
  return out + indent + "</" + name + ">\n";
}

CHANNEL_PLUGIN_ENTRY(Daz_TagNode, "TagNode", Daz_TagNode::TypeGuid(), Daz_TagNode::TypeGuid())
