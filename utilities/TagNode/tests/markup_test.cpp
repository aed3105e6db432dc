// The markup text builder through the stand-in host: elements, text elements, attributes and
// the text channel over an element.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinChannels.h"
#include "Daz_TagNode.h"
#include "Daz_TagProp.h"
#include "Engine.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "ScratchFolder.h"

namespace {

// Gives each test its own registry and scene, with helpers that build channels and link them by
// number: 0 name, 1 attributes, 2 repeat count or text, 3 current repeat, 4 children.
class MarkupScene : public ::testing::Test {
 protected:
  MarkupScene() {
    for (const char* name : {"TagProp", "TagNode", "TagTextNode", "TagChars"}) {
      std::string error;
      EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/" + name + ".so", error)) << error;
    }
    scene = std::make_unique<R3oScene>(&plugins);
  }

  // A null text is passed on as it is, which the null name case relies on.
  Daz_StringChannel* Text(const char* text) {
    auto* t = dynamic_cast<Daz_StringChannel*>(scene->CreateChannel("Text"));
    t->SetString(text);
    return t;
  }
  Daz_FloatChannel* Value(float v) {
    auto* value = dynamic_cast<Daz_FloatChannel*>(scene->CreateChannel("Value"));
    value->SetFloat(v);
    return value;
  }
  // An element (or text element) named name; null name leaves "Name" empty.
  Daz_TagNode* Element(const char* name, const char* type = "TagNode") {
    // The cast also holds for a text element, whose class derives from Daz_TagNode.
    auto* e = dynamic_cast<Daz_TagNode*>(scene->CreateChannel(type));
    EXPECT_NE(e, nullptr);
    if (name) e->SetChild(Text(name), 0);
    return e;
  }
  // A null text leaves link 2 empty and gives the short form; an empty text gives an opening and a
  // closing tag.
  Daz_TagNode* TextElement(const char* name, const char* text) {
    Daz_TagNode* e = Element(name, "TagTextNode");
    if (text) e->SetChild(Text(text), 2);
    return e;
  }
  // Appends at the current count, so attributes come out in the order of the calls.
  void Attribute(Daz_TagNode* e, const char* name, const char* value) {
    R3o_Channel* a = scene->CreateChannel("TagProp");
    a->SetChild(Text(name), 0);
    a->SetChild(Text(value), 1);
    e->SetChild(a, 1, e->GetChildLinkPositionCount(1));
  }
  void Child(Daz_TagNode* parent, R3o_Channel* child) { parent->SetChild(child, 4, parent->GetChildLinkPositionCount(4)); }
  // The element's text in a fresh render pass.
  std::string Generate(Daz_TagNode* e) {
    // Without a new frame GetString could return the text stored earlier in the same pass.
    scene->Frame({});
    const char* s = e->GetString();
    return s ? s : "(null)";
  }

  // Declared before the scene so that it is destroyed after it; the scene is built with a pointer
  // to this registry.
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
};

// Holds the link names, their order and the number of declared dependencies. The text element
// declares none, since its override of DoDependencyInit is empty, while the plain element declares
// the value and attribute types.
TEST_F(MarkupScene, RegistrationLinksAndDependencies) {
  struct Case {
    const char* type;
    std::vector<std::string> links;
    size_t dependencies;
  } cases[] = {
      {"TagNode", {"Name", "Attributes", "Child repeat count", "Current child repeat", "Children"}, 2},
      {"TagTextNode", {"Name", "Attributes", "Text"}, 0},
      {"TagProp", {"Name", "Value"}, 1},
      {"TagChars", {"Element"}, 1},
  };
  for (const Case& c : cases) {
    R3o_Channel* ch = scene->CreateChannel(c.type);
    ASSERT_NE(ch, nullptr) << c.type;
    EXPECT_STREQ(ch->GetChannelName(), c.type);
    // Must stop the test on a mismatch, because the loop below dereferences a record for each
    // expected link.
    ASSERT_EQ(ch->GetChildCount(), static_cast<int>(c.links.size())) << c.type;
    for (size_t i = 0; i < c.links.size(); ++i) EXPECT_EQ(ch->GetChildCreateType(static_cast<int>(i))->linkName, c.links[i]);
    R3o_List list;
    ch->DoDependencyInit(&list);
    EXPECT_EQ(list.typeDependencies.size(), c.dependencies) << c.type;
  }
  // These bases let a text element stand on a "Children" link and the text channel stand where a
  // text is asked for.
  EXPECT_EQ(scene->CreateChannel("TagTextNode")->GetChannelType()->baseGuid, Daz_TagNode::TypeGuid());
  EXPECT_EQ(scene->CreateChannel("TagChars")->GetChannelType()->baseGuid, HostTypes::Text);
  EXPECT_EQ(scene->CreateChannel("TagNode")->GetChildCreateType(4)->createIndex, -1);
}

TEST_F(MarkupScene, ExampleAndRepeat) {
  Daz_TagNode* list = Element("list");
  Attribute(list, "count", "2");
  // The 9 must be overwritten: the two repeats set 0 and then 1, and the check below finds 1.
  Daz_FloatChannel* current = Value(9);
  list->SetChild(Value(2), 2);
  list->SetChild(current, 3);
  Child(list, TextElement("item", "x"));
  EXPECT_EQ(Generate(list), "<list count=\"2\">\n\t<item>x</item>\n\t<item>x</item>\n</list>\n");
  EXPECT_EQ(current->GetFloat(), 1);

  // The repeat count truncated; NaN and negatives give no repetition, and the current
  // repetition is then left as it was.
  struct Case {
    float repeat;
    int items;
    // The value left after generating: 2.9 repeats twice and leaves 1, a single repeat leaves 0,
    // and no repeat keeps the initial 5.
    float current;
  } cases[] = {{2.9f, 2, 1}, {-1, 0, 5}, {std::numeric_limits<float>::quiet_NaN(), 0, 5},
               {std::numeric_limits<float>::infinity(), 0, 5}, {0, 0, 5}, {1, 1, 0}};
  for (const Case& c : cases) {
    Daz_TagNode* e = Element("e");
    Daz_FloatChannel* cur = Value(5);
    e->SetChild(Value(c.repeat), 2);
    e->SetChild(cur, 3);
    Child(e, TextElement("i", ""));
    // Both lines are expected even for no items, since a child is linked and only its repetition
    // is zero.
    std::string expected = "<e>\n";
    for (int i = 0; i < c.items; ++i) expected += "\t<i></i>\n";
    EXPECT_EQ(Generate(e), expected + "</e>\n") << c.repeat;
    EXPECT_EQ(cur->GetFloat(), c.current) << c.repeat;
  }
}

// Each case holds a function, so its elements are created only when the loop at the end reaches
// it.
TEST_F(MarkupScene, ElementEdgeCases) {
  struct Case {
    const char* what;
    std::function<Daz_TagNode*()> build;
    std::string text;
  } cases[] = {
      {"no children: short form", [&] { return Element("a"); }, "<a />\n"},
      {"no name: nothing", [&] { return Element(nullptr); }, ""},
      {"null name text: nothing",
       [&] {
         // Here a text channel is linked but its string is null, a different path through
         // ElementName from an empty link, with the same result.
         Daz_TagNode* e = Element(nullptr);
         e->SetChild(Text(nullptr), 0);
         return e;
       },
       ""},
      {"child without name contributes nothing, nor its children",
       [&] {
         // "deep" has a name, yet it is never reached because its nameless parent returns first.
         Daz_TagNode* e = Element("a");
         Daz_TagNode* nameless = Element(nullptr);
         Child(nameless, Element("deep"));
         Child(e, nameless);
         Child(e, Element("b"));
         return e;
       },
       "<a>\n\t<b />\n</a>\n"},
      {"attributes in order, empty name dropped, empty value kept",
       [&] {
         Daz_TagNode* e = Element("a");
         Attribute(e, "x", "1");
         Attribute(e, "", "2");
         Attribute(e, "y", "");
         Attribute(e, "z", "<&\">");
         return e;
       },
       "<a x=\"1\" y=\"\" z=\"<&\">\" />\n"},
      {"text element: empty text, no text, line ends, nothing escaped",
       [&] {
         // Covers the three contents: empty gives both tags, none gives the short form, and a line
         // end is copied without indenting what follows.
         Daz_TagNode* e = Element("a");
         Child(e, TextElement("t", ""));
         Child(e, TextElement("u", nullptr));
         Child(e, TextElement("v", "one\ntwo & <three>"));
         return e;
       },
       "<a>\n\t<t></t>\n\t<u />\n\t<v>one\ntwo & <three></v>\n</a>\n"},
      {"one child linked twice",
       [&] {
         // The first b has left the path before the second is generated, so repeated siblings are
         // not taken for a cycle.
         Daz_TagNode* e = Element("a");
         Daz_TagNode* b = Element("b");
         Child(e, b);
         Child(e, b);
         return e;
       },
       "<a>\n\t<b />\n\t<b />\n</a>\n"},
      {"an element linked below itself",
       [&] {
         // Inside b the link back to a gives nothing, but c after it is still written. The direct
         // link from a to itself is dropped in the same way.
         Daz_TagNode* a = Element("a");
         Daz_TagNode* b = Element("b");
         Child(a, b);
         Child(b, a);
         Child(b, Element("c"));
         Child(a, a);
         return a;
       },
       "<a>\n\t<b>\n\t\t<c />\n\t</b>\n</a>\n"},
      {"a wrong kind on the links counts as absent",
       [&] {
         // The child link has one position, so the long form is used, yet its channel is skipped.
         // The unusable count leaves the default of one repeat.
         Daz_TagNode* e = Element("a");
         e->SetChild(Text("not an attribute"), 1, 0);
         e->SetChild(Text("not an element"), 4, 0);
         e->SetChild(Text("not a value"), 2);
         return e;
       },
       "<a>\n</a>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Generate(c.build()), c.text) << c.what;
}

// A chain of 300 elements checks the recursion and indentation: 299 opening lines, one short line
// with 299 tabs, and 299 closing lines from the inside out.
TEST_F(MarkupScene, DeepTree) {
  const int depth = 300;
  Daz_TagNode* top = Element("n");
  Daz_TagNode* parent = top;
  for (int i = 1; i < depth; ++i) {
    Daz_TagNode* child = Element("n");
    Child(parent, child);
    parent = child;
  }
  const std::string text = Generate(top);
  std::string expected;
  for (int i = 0; i < depth - 1; ++i) expected += std::string(static_cast<size_t>(i), '\t') + "<n>\n";
  expected += std::string(depth - 1, '\t') + "<n />\n";
  for (int i = depth - 2; i >= 0; --i) expected += std::string(static_cast<size_t>(i), '\t') + "</n>\n";
  EXPECT_EQ(text, expected);
}

TEST_F(MarkupScene, OncePerPassTagCharsAndSaveLoad) {
  Daz_TagNode* e = Element("a");
  Daz_StringChannel* name = dynamic_cast<Daz_StringChannel*>(e->GetChild(0));
  EXPECT_EQ(Generate(e), "<a />\n");
  // Changing a linked name doesn't refresh the text within the pass; the new name shows only after
  // the next frame.
  name->SetString("b");
  EXPECT_STREQ(e->GetString(), "<a />\n");  // same pass: the stored text
  EXPECT_EQ(Generate(e), "<b />\n");

  auto* chars = dynamic_cast<Daz_StringChannel*>(scene->CreateChannel("TagChars"));
  // Nothing is linked yet, so there is no element to ask.
  EXPECT_EQ(chars->GetString(), nullptr);
  chars->SetChild(e, 0);
  scene->Frame({});
  ASSERT_NE(chars->GetString(), nullptr);
  EXPECT_STREQ(chars->GetString(), "<b />\n");

  // Gives the element a name of its own, by which it is found again after loading.
  e->SetChannelName("element");
  std::string error;
  const std::string file = channelstest::ScratchPath("markup.scn");
  ASSERT_TRUE(scene->Save(file, error)) << error;
  ASSERT_TRUE(scene->Load(file, error)) << error;
  auto* loaded = dynamic_cast<Daz_TagNode*>(scene->FindByName("element"));
  ASSERT_NE(loaded, nullptr);
  // The qualified call skips the override, so this reads the text that came with the file. The
  // next check generates it anew from the loaded links.
  EXPECT_STREQ(loaded->Daz_StringChannel::GetString(), "<b />\n");
  EXPECT_EQ(Generate(loaded), "<b />\n");
}

}  // namespace
