// The message parser: the grammar as a table, and the dispatch through the stand-in host onto
// "Channel List" function channels.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinChannels.h"
#include "Daz_BulletinReader.h"
#include "Engine.h"
#include "PluginLoader.h"
#include "Scene.h"

namespace {

typedef std::map<std::string, std::string> Pairs;

// Only the space is trimmed and parts a name from its value, so the tab row keeps "go\t" as its
// command and splits its block at the first space. A block ends at the first closing brace: "{a
// {b} c}" gives a the value "{b", and " c}" is passed over as text between blocks.
TEST(BulletinParse, MessagesAsTable) {
  struct Case {
    const char* what;
    std::string message;
    int result;
    std::string command;
    Pairs pairs;
  } cases[] = {
      {"example", " move {speed 2.5} {target 1,2,3} {label  fast lane }", 0, "move",
       {{"speed", "2.5"}, {"target", "1,2,3"}, {"label", "fast lane"}}},
      {"no braces", "  jump ", 0, "jump", {}},
      {"name only", "jump {height}", 0, "jump", {{"height", ""}}},
      {"last duplicate wins", "jump {height 1} {height 2}", 0, "jump", {{"height", "2"}}},
      {"unclosed", "jump {height 1", 1, "jump", {}},
      {"empty command", "{height 1}", 0, "", {{"height", "1"}}},
      {"empty message", "", 0, "", {}},
      {"text between blocks ignored", "go {a 1} and then {b 2} tail", 0, "go", {{"a", "1"}, {"b", "2"}}},
      {"tabs and line ends stay", "go\t{\tn\tx\n v \n}", 0, "go\t", {{"\tn\tx\n", "v \n"}}},
      {"only braces", "{}", 0, "", {{"", ""}}},
      {"nested opening", "{a {b} c}", 0, "", {{"a", "{b"}}},
      {"closing without opening", "x } y", 0, "x } y", {}},
      {"blank block", "x {   }", 0, "x", {{"", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageInfo info;
    EXPECT_EQ(Daz_BulletinReader::ParseMessage(c.message, &info), c.result);
    EXPECT_EQ(info.command, c.command);
    // The pairs are compared only after a successful parse; a failed one promises nothing about
    // them, though the command is still checked.
    if (c.result == 0) {
      EXPECT_EQ(info.parameters, c.pairs);
    }
  }
  // A megabyte of opening braces with no closing one must come back as unclosed, without trouble
  // from the sheer length or depth.
  MessageInfo huge;
  EXPECT_EQ(Daz_BulletinReader::ParseMessage(std::string(1 << 20, '{'), &huge), 1);
  // A null result pointer is refused with 1 even though the text itself is well formed.
  EXPECT_EQ(Daz_BulletinReader::ParseMessage("x", nullptr), 1);
}

TEST(BulletinParse, NumbersAndVectors) {
  // The comma isn't a decimal point here: reading stops at it, so "2,5" is 2.
  EXPECT_EQ(Daz_BulletinReader::ToFloatValue("2,5"), 2.0f);
  EXPECT_EQ(Daz_BulletinReader::ToFloatValue(" -2.5e1x"), -25.0f);
  EXPECT_EQ(Daz_BulletinReader::ToFloatValue("abc"), 0.0f);
  // 1e300 fits a double but not a float, so the narrowed value is infinite.
  EXPECT_TRUE(std::isinf(Daz_BulletinReader::ToFloatValue("1e300")));
  struct Case {
    const char* text;
    D3DXVECTOR3 v;
  } cases[] = {{"1,2,3", {1, 2, 3}}, {"2.5,1", {0, 0, 0}}, {"1,2,3,4", {1, 2, 3}}, {",,", {0, 0, 0}}, {"", {0, 0, 0}}};
  // "2.5,1" has one comma and gives the zero vector whole, not (2.5, 1, 0); a fourth number, as in
  // "1,2,3,4", is ignored.
  for (const Case& c : cases) {
    D3DXVECTOR3 v = Daz_BulletinReader::ToVectorValue(c.text);
    EXPECT_TRUE(v.x == c.v.x && v.y == c.v.y && v.z == c.v.z) << c.text;
  }
}

// Counts its calls; a channel of no host type, which the reader leaves alone.
class Counter : public R3o_Channel {
 public:
  void CallChannel() override { ++calls; }
  int calls = 0;
};

// Loads the plugin and links a text channel as the reader's message. Each test then adds functions
// with MakeFunction, sets the message and calls the reader.
class ReaderScene : public ::testing::Test {
 protected:
  ReaderScene() {
    std::string error;
    // A constructor can't use the fatal ASSERT macros, which return from the function, so a failed
    // load is only recorded here.
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/BulletinReader.so", error)) << error;
    scene = std::make_unique<R3oScene>(&plugins);
    reader = scene->CreateChannel("BulletinReader");
    message = dynamic_cast<Daz_StringChannel*>(scene->CreateChannel("Text"));
    reader->SetChild(message, 0);
  }

  // A function channel: a list named name holding, in order, a value left alone (child 0),
  // speed (value), target (vector), label (text), other (value) and a call counter.
  struct Function {
    R3o_Channel* list;
    Daz_FloatChannel *first, *speed, *other;
    Daz_VectorChannel* target;
    Daz_StringChannel* label;
    Counter* counter;
  };
  Function MakeFunction(const char* name) {
    Function f;
    f.list = scene->CreateChannel("Channel List");
    // With a null name the list keeps the name it was created with, which is how the tests get a
    // nameless function.
    if (name) f.list->SetChannelName(name);
    // Shares the name "speed" with the next child on purpose: a message that sets speed must still
    // pass this one over, which shows that child 0 is skipped by position and not by name.
    f.first = Named<Daz_FloatChannel>("Value", "speed");
    f.speed = Named<Daz_FloatChannel>("Value", "speed");
    f.target = Named<Daz_VectorChannel>("Value Vector", "target");
    f.label = Named<Daz_StringChannel>("Text", "label");
    f.other = Named<Daz_FloatChannel>("Value", "other");
    f.counter = new Counter;
    // The counter is made with new and not by CreateChannel, so it has to be handed to the scene
    // separately.
    scene->Adopt(f.counter);
    // The start values differ from 0 and from what the messages set, so a child left alone (7 or
    // 9) can be told from one that was set or reset.
    f.first->SetFloat(7);
    f.speed->SetFloat(9);
    f.other->SetFloat(9);
    f.target->SetVector(D3DXVECTOR3(9, 9, 9));
    f.label->SetString("old");
    int p = 0;
    for (R3o_Channel* c : std::vector<R3o_Channel*>{f.first, f.speed, f.target, f.label, f.other, f.counter})
      f.list->SetChild(c, 0, p++);
    // Each function takes the next position of the reader's list link, so several can be linked
    // side by side.
    reader->SetChild(f.list, 1, functions++);
    return f;
  }
  template <class C>
  C* Named(const char* type, const char* name) {
    auto* c = dynamic_cast<C*>(scene->CreateChannel(type));
    c->SetChannelName(name);
    return c;
  }
  static bool Same(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

  // Declared before the scene, which holds a pointer to it: members are destroyed in reverse
  // order, so the scene goes first.
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  R3o_Channel* reader = nullptr;
  Daz_StringChannel* message = nullptr;
  int functions = 0;
};

TEST_F(ReaderScene, LinksAndName) {
  EXPECT_STREQ(reader->GetChannelName(), "BulletinReader");
  // Counts links, not linked channels: the list link is there though no function has been attached
  // yet.
  ASSERT_EQ(reader->GetChildCount(), 2);
  EXPECT_STREQ(reader->GetChildCreateType(0)->linkName, "Message");
  EXPECT_STREQ(reader->GetChildCreateType(0)->acceptedType.name, "Text");
  EXPECT_EQ(reader->GetChildCreateType(0)->createIndex, 0);
  EXPECT_STREQ(reader->GetChildCreateType(1)->linkName, "Function");
  EXPECT_STREQ(reader->GetChildCreateType(1)->acceptedType.name, "Class Function");
  EXPECT_EQ(reader->GetChildCreateType(1)->acceptedType.typeGuid, HostTypes::AnyType);
  EXPECT_EQ(reader->GetChildCreateType(1)->createIndex, -1);
}

TEST_F(ReaderScene, DispatchSetsAndCallsEveryMatchingFunction) {
  Function a = MakeFunction("move"), b = MakeFunction("move"), other = MakeFunction("stop");
  // Covers a number cut at its comma, a vector with one part too many, a value with a space
  // inside, and a name that no child has.
  message->SetString("move {speed 2,5} {target 1,2,3,4} {label fast lane} {unused 1}");
  reader->CallChannel();
  for (Function* f : {&a, &b}) {
    EXPECT_EQ(f->first->GetFloat(), 7);  // child 0 left alone
    EXPECT_EQ(f->speed->GetFloat(), 2);
    EXPECT_TRUE(Same(f->target->GetVector(), D3DXVECTOR3(1, 2, 3)));
    EXPECT_STREQ(f->label->GetString(), "fast lane");
    EXPECT_EQ(f->other->GetFloat(), 0);  // not in the message
    EXPECT_EQ(f->counter->calls, 1);     // the list was called and called its children
  }
  // The list named "stop" doesn't match the command, so its children are neither set nor reset.
  EXPECT_EQ(other.speed->GetFloat(), 9);
  EXPECT_EQ(other.counter->calls, 0);

  // Parsed again on every call; a bare command resets to the empty text, 0 and (0, 0, 0).
  message->SetString("move");
  reader->CallChannel();
  EXPECT_EQ(a.speed->GetFloat(), 0);
  EXPECT_TRUE(Same(a.target->GetVector(), D3DXVECTOR3(0, 0, 0)));
  // The reset writes an empty string; the pointer itself must not become null.
  ASSERT_NE(a.label->GetString(), nullptr);
  EXPECT_STREQ(a.label->GetString(), "");
  reader->CallChannel();
  // One call for each dispatch so far: the full message once and the bare "move" twice, the second
  // time with unchanged text.
  EXPECT_EQ(a.counter->calls, 3);

  // "2.5,1" is no vector.
  message->SetString("move {target 2.5,1} {speed 4}");
  reader->CallChannel();
  EXPECT_TRUE(Same(a.target->GetVector(), D3DXVECTOR3(0, 0, 0)));
  EXPECT_EQ(a.speed->GetFloat(), 4);

  // An unclosed block sets and calls nothing.
  message->SetString("move {speed 5} {target 1,1,1");
  reader->CallChannel();
  // The block {speed 5} is closed, but the one after it isn't, and that stops the whole message:
  // speed keeps the 4 of the message before.
  EXPECT_EQ(a.speed->GetFloat(), 4);
  EXPECT_EQ(a.counter->calls, 4);
  EXPECT_EQ(other.counter->calls, 0);
  EXPECT_EQ(a.first->GetFloat(), 7);
}

TEST_F(ReaderScene, EmptyCommandNamelessFunctionsAndMissingInputs) {
  Function named = MakeFunction("jump");
  Function nameless = MakeFunction(nullptr);
  Function empty = MakeFunction("");
  // No command before the block, so the command is "" and only functions whose name is null or
  // empty match.
  message->SetString("{speed 3}");
  reader->CallChannel();
  EXPECT_EQ(named.counter->calls, 0);
  EXPECT_EQ(nameless.counter->calls, 1);
  EXPECT_EQ(empty.counter->calls, 1);
  EXPECT_EQ(nameless.speed->GetFloat(), 3);

  // A function without children is called too; an empty position of the list is skipped.
  auto* bare = new Counter;
  scene->Adopt(bare);
  bare->SetChannelName("jump");
  // The three functions hold positions 0 to 2, so functions + 1 is position 4 and position 3 stays
  // empty. The walk has to step over that null child and still reach the last one.
  reader->SetChild(bare, 1, functions + 1);  // leaves an empty position before it
  message->SetString("jump");
  reader->CallChannel();
  EXPECT_EQ(bare->calls, 1);
  // This list is named "jump" as well: it was passed over by the empty command and is called now
  // for the first time.
  EXPECT_EQ(named.counter->calls, 1);

  // No text, or no message channel: nothing.
  message->SetString(nullptr);
  // The message channel is still linked here but its text is null; the next call runs with no
  // message channel at all. Both must return before the parse.
  reader->CallChannel();
  reader->SetChild(nullptr, 0);
  reader->CallChannel();
  // Still the one call from "jump": neither of the two calls without text reached a function.
  EXPECT_EQ(bare->calls, 1);
}

}  // namespace
