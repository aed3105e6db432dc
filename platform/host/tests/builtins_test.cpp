// The built-in channel types: values kept, saved and loaded, texts narrow and wide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "BuiltinChannels.h"
#include "Scene.h"
#include "TestFiles.h"
#include "WideText.h"

using hosttest::ReadBytes;
using channelstest::ScratchPath;

namespace {

// T must be the class behind the GUID, since static_cast checks nothing. The scene owns the
// result.
template <class T>
T* Make(R3oScene& scene, const GUID& type, const char* name) {
  auto* c = static_cast<T*>(scene.CreateChannel(type));
  c->SetChannelName(name);
  return c;
}

// Finds the bytes at any offset, so a test need not know where in the file a block lies.
bool Contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

}  // namespace

TEST(Builtins, ValuesSurviveSaveAndLoad) {
  std::string path = ScratchPath("values.r3o");
  // NaN differs from itself, so it is checked with isnan after loading, not with EXPECT_EQ.
  const float nan = std::nanf("");
  D3DXMATRIX m;
  // Gives sixteen different values from -3.0 to 4.5 in steps of 0.5. Float holds them exactly, and
  // a swapped row or column would show.
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(i) * 0.5f - 3.0f;
  const std::wstring wide = L"A\u00e9\u4e2d\U0001F600z";  // one character outside the BMP
  {
    R3oScene scene;
    Make<Daz_FloatChannel>(scene, HostTypes::Value, "f")->SetFloat(-1.25f);
    Make<Daz_FloatChannel>(scene, HostTypes::Value, "nan")->SetFloat(nan);
    Make<Daz_VectorChannel>(scene, HostTypes::ValueVector, "v")->SetVector(D3DXVECTOR3(1.5f, -2, 1e30f));
    Make<Daz_MatrixChannel>(scene, HostTypes::Matrix, "m")->SetMatrix(m);
    // The two bytes above 0x7F must come back as they are, with no conversion to another encoding.
    Make<Daz_StringChannel>(scene, HostTypes::Text, "narrow")->SetString("plain \xC3\xA9 bytes");
    Make<Daz_StringChannel>(scene, HostTypes::Text, "wide")->SetWString(wide.c_str());
    Make<Daz_StringChannel>(scene, HostTypes::Text, "empty")->SetString("");
    // This channel gets a name but no text, as the counterpart to the empty string above.
    Make<Daz_StringChannel>(scene, HostTypes::Text, "none");
    std::string error;
    ASSERT_TRUE(scene.Save(path, error)) << error;
  }
  // The saving scene is already destroyed here, so what is read below comes from the file alone.
  R3oScene scene;
  std::string error;
  ASSERT_TRUE(scene.Load(path, error)) << error;
  ASSERT_EQ(scene.Channels().size(), 8u);

  EXPECT_EQ(static_cast<Daz_FloatChannel*>(scene.FindByName("f"))->GetFloat(), -1.25f);
  EXPECT_TRUE(std::isnan(static_cast<Daz_FloatChannel*>(scene.FindByName("nan"))->GetFloat()));
  D3DXVECTOR3 v = static_cast<Daz_VectorChannel*>(scene.FindByName("v"))->GetVector();
  EXPECT_EQ(v.x, 1.5f);
  EXPECT_EQ(v.y, -2.0f);
  EXPECT_EQ(v.z, 1e30f);
  D3DXMATRIX lm = static_cast<Daz_MatrixChannel*>(scene.FindByName("m"))->GetMatrix();
  // Compares bytes, which is stricter than comparing floats: 0.0 and -0.0 would differ.
  EXPECT_EQ(std::memcmp(lm.m, m.m, sizeof(m.m)), 0);

  auto* narrow = static_cast<Daz_StringChannel*>(scene.FindByName("narrow"));
  ASSERT_NE(narrow->GetString(), nullptr);
  EXPECT_STREQ(narrow->GetString(), "plain \xC3\xA9 bytes");
  // A text set as narrow is not offered in wide form; the channel returns null for it.
  EXPECT_EQ(narrow->GetWString(), nullptr);

  auto* w = static_cast<Daz_StringChannel*>(scene.FindByName("wide"));
  ASSERT_NE(w->GetWString(), nullptr);
  EXPECT_EQ(std::wstring(w->GetWString()), wide);

  // An empty text and no text at all stay different.
  auto* empty = static_cast<Daz_StringChannel*>(scene.FindByName("empty"));
  ASSERT_NE(empty->GetString(), nullptr);
  EXPECT_STREQ(empty->GetString(), "");
  EXPECT_EQ(static_cast<Daz_StringChannel*>(scene.FindByName("none"))->GetString(), nullptr);
}

TEST(Builtins, WideTextIsStoredAsUtf16LittleEndian) {
  std::string path = ScratchPath("wide.r3o");
  {
    R3oScene scene;
    // U+00E9, then U+1F600 as the surrogate pair D83D DE00.
    Make<Daz_StringChannel>(scene, HostTypes::Text, "w")->SetWString(L"\u00e9\U0001F600");
    std::string error;
    ASSERT_TRUE(scene.Save(path, error)) << error;
  }
  std::vector<uint8_t> bytes = ReadBytes(path);
  // The block: its size (6 bytes) and the three UTF-16 code units.
  EXPECT_TRUE(Contains(bytes, {6, 0, 0, 0, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
}

TEST(Builtins, Utf16ConversionPairsSurrogatesAndReplacesLoneOnes) {
  // The largest code point less 0x10000 is 0xFFFFF, so both ten-bit halves are 0x3FF and give the
  // last high and the last low surrogate.
  EXPECT_EQ(WideToUtf16(L"\U0010FFFF"), (std::u16string{0xDBFF, 0xDFFF}));
  EXPECT_EQ(Utf16ToWide(std::u16string{0xD83D, 0xDE00, u'x'}), std::wstring(L"\U0001F600x"));
  // A lone high surrogate, at the end and before another character, and a lone low one.
  EXPECT_EQ(Utf16ToWide(std::u16string{u'a', 0xD83D}), std::wstring(L"a\uFFFD"));
  // The character after a lone high surrogate must be kept, not swallowed as its second half.
  EXPECT_EQ(Utf16ToWide(std::u16string{0xD83D, u'b'}), std::wstring(L"\uFFFDb"));
  EXPECT_EQ(Utf16ToWide(std::u16string{0xDE00}), std::wstring(L"\uFFFD"));
  // Values that UTF-16 cannot hold become the replacement character.
  std::wstring bad;
  // This is one past the last code point, and it needs a wchar_t wider than 16 bits to arrive
  // whole.
  bad.push_back(static_cast<wchar_t>(0x110000));
  EXPECT_EQ(WideToUtf16(bad), std::u16string(1, u'\uFFFD'));
}

TEST(Builtins, ValueAndMatrixKeepTheirPreviousValue) {
  Daz_FloatChannel f;
  f.SetFloat(1);
  // The second set moves the 1 into the old value, so both getters can be told apart.
  f.SetFloat(2);
  EXPECT_EQ(f.GetFloat(), 2.0f);
  EXPECT_EQ(f.GetOldFloat(), 1.0f);

  Daz_MatrixChannel m;
  // A new matrix channel starts as the identity, which is also what the old matrix holds after the
  // first set below.
  D3DXMATRIX identity = m.GetMatrix();
  EXPECT_EQ(identity._11, 1.0f);
  EXPECT_EQ(identity._44, 1.0f);
  EXPECT_EQ(identity._12, 0.0f);
  D3DXMATRIX t = identity;
  t._41 = 5;
  m.SetMatrix(t);
  EXPECT_EQ(m.GetMatrix()._41, 5.0f);
  EXPECT_EQ(m.GetOldMatrix()._41, 0.0f);
}

TEST(Builtins, TypeRecordsCarryTheBuiltinGuids) {
  struct Case {
    GUID type;
    const char* name;
  };
  const Case cases[] = {{HostTypes::Value, "Value"},
                        {HostTypes::ValueVector, "Value Vector"},
                        {HostTypes::Matrix, "Matrix"},
                        {HostTypes::Text, "Text"},
                        {HostTypes::ObjectData, "3D ObjectData"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The channel belongs to no scene, so the unique_ptr has to delete it.
    std::unique_ptr<R3o_Channel> channel(CreateBuiltinChannel(c.type));
    ASSERT_NE(channel, nullptr);
    ChannelType* type = channel->GetChannelType();
    EXPECT_STREQ(type->name, c.name);
    EXPECT_EQ(type->typeGuid, c.type);
    // A built-in type names itself as its base.
    EXPECT_EQ(type->baseGuid, c.type);
    EXPECT_EQ(type->type, 7);
  }
  // Fixes the printed form too: upper-case digits with dashes and no braces.
  EXPECT_EQ(GuidToString(HostTypes::Value), "BE69CCC4-CFC1-4362-AC81-767D199BBFC3");
}

namespace {
// A value channel that notes the order it is evaluated in.
class OrderedValue : public Daz_FloatChannel {
 public:
  // Keeps a reference to the log, so the log must outlive the channel.
  OrderedValue(std::vector<std::string>& log, const char* name) : _log(log) { SetChannelName(name); }
  // Notes the name first, then evaluates as the base class does, so the log shows when the call
  // was made.
  float GetFloat() override {
    _log.push_back(GetChannelName());
    return Daz_FloatChannel::GetFloat();
  }

 private:
  std::vector<std::string>& _log;
};
}  // namespace

// Calling a value channel evaluates it: the host's call runs GetFloat.
TEST(Builtins, ChannelListCallsItsChildrenInPositionOrderAndValuesEvaluate) {
  // Declared before the scene and so destroyed after it, since the adopted channels refer to it.
  std::vector<std::string> log;
  R3oScene scene;
  R3o_Channel* list = scene.CreateChannel(HostTypes::ChannelList);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->GetChannelType()->name, "Channel List");
  // The list has one child link, and its children differ by their position on that link.
  ASSERT_EQ(list->GetChildCount(), 1);
  // Adopt hands the new object to the scene, which deletes it; the test must not.
  auto* first = static_cast<OrderedValue*>(scene.Adopt(new OrderedValue(log, "first")));
  auto* second = static_cast<OrderedValue*>(scene.Adopt(new OrderedValue(log, "second")));
  R3o_Channel* text = scene.CreateChannel(HostTypes::Text);
  EXPECT_TRUE(list->AcceptsChild(0, text));
  // Position 1 is filled before position 0, so the log below can only be right if calls follow
  // positions, not the order of linking.
  ASSERT_TRUE(list->SetChild(second, 0, 1));
  ASSERT_TRUE(list->SetChild(first, 0, 0));
  ASSERT_TRUE(list->SetChild(text, 0, 2));
  list->CallChannel();
  // The text channel was called for position 2 or skipped; either way it has no part in this log.
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));

  std::string path = ScratchPath("channel-list.r3o"), error;
  ASSERT_TRUE(scene.Save(path, error)) << error;
  R3oScene loaded;
  ASSERT_TRUE(loaded.Load(path, error)) << error;
  // Saved channels keep their creation order: the list is 0, the two values are 1 and 2, and the
  // text is 3.
  R3o_Channel* back = loaded.Channels()[0];
  ASSERT_EQ(back->GetChildLinkPositionCount(0), 3);
  EXPECT_EQ(back->GetChildFromLinkPosition(0, 2), loaded.Channels()[3]);
}
