// Builds an element tree through the stand-in host from the input: names, values and texts of
// any bytes, small repeat counts (NaN and infinities among them), links that may form cycles.
// Generating must end; where no text holds a line end, the lines follow the tree: every
// parent's opening line has its closing line at the same depth.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinChannels.h"
#include "Daz_TagNode.h"
#include "PluginLoader.h"
#include "Scene.h"

namespace {
// Filled once before the first input and used by the scene of every run.
PluginRegistry* g_plugins = nullptr;

// Decodes the input as a stream. Reading past the end gives 0, so input of any length makes a
// valid run, and Text gives at most 11 bytes.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::string Text() {
    size_t n = Byte() % 12;
    std::string s;
    while (n-- && More()) s += static_cast<char>(Byte());
    return s;
  }
};

// The test's own model of a channel, from which the expected lines are worked out. Children are
// indexes into the node list, which stay valid when the vector grows and can express cycles.
struct Node {
  Daz_TagNode* channel;
  bool text;
  bool named;
  std::string name;
  float repeat = 1;  // 1 when no count is linked
  std::vector<size_t> children;
};

const float kRepeats[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), -1.0f, 0.0f, 1.0f, 2.0f, 2.9f};

// Aborts instead of using assert, so a failure also stops builds with NDEBUG.
void Check(bool ok) {
  if (!ok) std::abort();
}

// The lines a node gives, as (indent + opening prefix) or (whole closing line).
void Expect(const std::vector<Node>& nodes, size_t i, int depth, std::vector<size_t>& path,
            std::vector<std::pair<std::string, bool>>& lines) {
  const Node& n = nodes[i];
  // A nameless node hides its whole subtree too, as generateXml returns before it reaches the
  // children.
  if (!n.named) return;
  for (size_t p : path)
    if (p == i) return;
  const std::string indent(static_cast<size_t>(depth + 1), '\t');
  // Only a prefix, because attributes, a text or the short ending may follow the name. The false
  // flag marks it as such.
  lines.emplace_back(indent + "<" + n.name, false);
  if (n.text || n.children.empty()) return;
  int r = static_cast<int>(n.repeat);
  if (!(n.repeat >= 0 && n.repeat < 2147483648.0f)) r = 0;
  // On the path only while its children are listed, so a link back to it gives nothing but a
  // second link from a sibling position is listed again.
  path.push_back(i);
  for (int k = 0; k < r; ++k)
    for (size_t c : n.children) Expect(nodes, c, depth + 1, path, lines);
  path.pop_back();
  lines.emplace_back(indent + "</" + n.name + ">", true);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_plugins = new PluginRegistry;
  for (const char* name : {"TagProp", "TagNode", "TagTextNode"}) {
    std::string error;
    if (!g_plugins->Load(DefaultPluginFolder() + "/" + name + ".so", error)) std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  R3oScene scene(g_plugins);
  std::vector<Node> nodes;
  bool lineEnd = false;
  // Records line ends in every text made, as one inside a name, value or content would split a
  // line and upset the comparison.
  auto text = [&](const std::string& s) {
    if (s.find('\n') != std::string::npos) lineEnd = true;
    auto* t = dynamic_cast<Daz_StringChannel*>(scene.CreateChannel("Text"));
    t->SetString(s.c_str());
    return t;
  };
  // At most 24 steps, 8 nodes and 2 repeats per node bound the tree that one input can build.
  for (int step = 0; step < 24 && in.More(); ++step) {
    const uint8_t op = in.Byte();
    if (nodes.empty() || op % 4 == 0) {
      if (nodes.size() >= 8) continue;
      Node n;
      // The higher bits of op choose the kind: 0x10 a text element, 0x20 no name, 0x40 a linked
      // text. So 0x50 makes a named text element with content, and 0x30 a nameless one without.
      n.text = op & 0x10;
      n.channel = dynamic_cast<Daz_TagNode*>(scene.CreateChannel(n.text ? "TagTextNode" : "TagNode"));
      Check(n.channel != nullptr);
      n.named = (op & 0x20) == 0;
      if (n.named) {
        const std::string name = in.Text();
        n.channel->SetChild(text(name), 0);
        n.name = name.c_str();  // a channel's text ends at its first zero byte
      }
      if (n.text && (op & 0x40)) n.channel->SetChild(text(in.Text()), 2);
      nodes.push_back(n);
      continue;
    }
    Node& n = nodes[in.Byte() % nodes.size()];
    if (op % 4 == 1) {
      R3o_Channel* a = scene.CreateChannel("TagProp");
      a->SetChild(text(in.Text()), 0);
      a->SetChild(text(in.Text()), 1);
      // The current count is the next free position, so attributes are appended.
      n.channel->SetChild(a, 1, n.channel->GetChildLinkPositionCount(1));
    } else if (op % 4 == 2 && !n.text) {
      // May pick the node itself or one above it, which is how cycles arise.
      const size_t child = in.Byte() % nodes.size();
      n.channel->SetChild(nodes[child].channel, 4, n.channel->GetChildLinkPositionCount(4));
      n.children.push_back(child);
    } else if (!n.text) {
      // The model keeps the latest count, matching link 2 after the new value channel is set
      // there.
      n.repeat = kRepeats[in.Byte() % (sizeof(kRepeats) / sizeof(kRepeats[0]))];
      auto* v = dynamic_cast<Daz_FloatChannel*>(scene.CreateChannel("Value"));
      v->SetFloat(n.repeat);
      n.channel->SetChild(v, 2);
    }
  }
  if (nodes.empty()) return 0;
  scene.Frame({});
  const char* out = nodes[0].channel->GetString();
  // Even a nameless top element must give an empty string, not null.
  Check(out != nullptr);
  if (lineEnd) return 0;
  std::vector<std::pair<std::string, bool>> expected;
  std::vector<size_t> path;
  Expect(nodes, 0, -1, path, expected);
  std::vector<std::string> lines;
  std::string all(out), line;
  for (char c : all) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // Each line must end in a line end, so nothing may be left over. An empty output passes with no
  // lines.
  Check(line.empty());
  Check(lines.size() == expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // Closing lines must match whole; opening lines need only start as expected.
    if (expected[i].second)
      Check(lines[i] == expected[i].first);
    else
      Check(lines[i].compare(0, expected[i].first.size(), expected[i].first) == 0);
  }
  return 0;
}
