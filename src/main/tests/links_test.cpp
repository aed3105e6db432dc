// Link declaration, link names and typed access to linked channels.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "LinkProbe.h"
#include "Scene.h"

namespace {

const GUID kOwnBaseType = MakeGuid("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
// Used by both records below that name the value type as their base, so the type GUID alone cannot
// tell those two apart.
const GUID kValueBasedType = MakeGuid("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F1");

// Extends the value channel but declares its own type GUID as its base.
ChannelType* OwnBaseType() {
  // Static, because the pointer is handed to the scene and must stay valid after the return. Each
  // call writes the same values again.
  static ChannelType type;
  type.typeGuid = kOwnBaseType;
  type.baseGuid = kOwnBaseType;
  std::strcpy(type.name, "Own base value");
  return &type;
}
// Declares the value channel as its base.
ChannelType* ValueBasedType() {
  static ChannelType type;
  type.typeGuid = kValueBasedType;
  type.baseGuid = HostTypes::Value;
  std::strcpy(type.name, "Value based");
  return &type;
}
// Claims the value channel as its base without being one.
ChannelType* FalseValueType() {
  // Has the same GUIDs as ValueBasedType. A comparison of GUIDs passes for both, and only a check
  // of the C++ class can refuse this one.
  static ChannelType type;
  type.typeGuid = kValueBasedType;
  type.baseGuid = HostTypes::Value;
  std::strcpy(type.name, "False value");
  return &type;
}

// Derives from R3o_Channel directly, so it is no value channel. That lets it serve both as the
// target of a call and as the child with the false claim.
class Daz_CallCounter : public R3o_Channel {
 public:
  void CallChannel() override { ++calls; }
  int calls = 0;
};

// The whole text of one refusal for a wrong child type; Mismatch(2) ends in "Link[2]". Table rows
// compare it letter for letter.
std::string Mismatch(int link) {
  return "ChannelExtension<class Daz_LinkProbe>::VerifyLink().ChannelBaseGuidMatch().Failed.Link[" +
         std::to_string(link) + "]";
}
// The odd spelling belongs to the message and has to match it exactly. The number is the index
// asked for, not the count.
std::string BadIndex(int link) { return "InvalidlLinkIndex.Link[" + std::to_string(link) + "]"; }

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }

  // A fresh scene holding only the probe.
  void Reset() {
    // Drops the old scene before the new one is built; the assignment alone would have both alive
    // for a moment.
    scene.reset();
    scene = std::make_unique<R3oScene>();
    // The probe is replaced along with its scene, so no pointer to it or to a child may be kept
    // across Reset.
    probe = static_cast<Daz_LinkProbe*>(scene->Adopt(new Daz_LinkProbe));
    // Comes last, so that reports made while building the scene and the probe do not count in the
    // test.
    globalEngine->ClearDebugMessages();
  }

  // NullText is a text channel whose text was never set. OwnBase and ValueBased are both real
  // value channels and differ in the base they declare; FalseValue declares the right base with
  // the wrong class.
  enum class Child { None, Value, NegativeValue, NanValue, Text, NullText, Vector, Matrix, OwnBase, ValueBased, FalseValue, Counter };

  // Builds the child in the current scene but does not link it. Null for None stands for an empty
  // link, so callers test for it.
  R3o_Channel* Make(Child kind) {
    R3o_Channel* c = nullptr;
    switch (kind) {
      case Child::None: return nullptr;
      case Child::Value:
      case Child::NegativeValue:
      case Child::NanValue: {
        auto* v = static_cast<Daz_FloatChannel*>(scene->CreateChannel(HostTypes::Value));
        // 2.75 is exact in binary, so it can be compared directly, and it separates truncation (2)
        // from rounding (3). Likewise -2.75 gives -2 when cut toward zero and -3 when rounded
        // down.
        v->SetFloat(kind == Child::Value ? 2.75f : kind == Child::NegativeValue ? -2.75f : std::nanf(""));
        return v;
      }
      case Child::Text:
        c = scene->CreateChannel(HostTypes::Text);
        static_cast<Daz_StringChannel*>(c)->SetString("hello");
        return c;
      case Child::NullText: return scene->CreateChannel(HostTypes::Text);
      case Child::Vector:
        c = scene->CreateChannel(HostTypes::ValueVector);
        static_cast<Daz_VectorChannel*>(c)->SetVector(D3DXVECTOR3(1, 2, 3));
        return c;
      case Child::Matrix: {
        c = scene->CreateChannel(HostTypes::Matrix);
        D3DXMATRIX m;
        // Each element equals its position counted row by row, so row 0, column 1, read as _12 in
        // the table, is 1.
        for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = float(i);
        static_cast<Daz_MatrixChannel*>(c)->SetMatrix(m);
        return c;
      }
      case Child::OwnBase: {
        auto* v = new Daz_FloatChannel;
        v->SetFloat(5.0f);
        return scene->Adopt(v, OwnBaseType());
      }
      case Child::ValueBased: {
        auto* v = new Daz_FloatChannel;
        v->SetFloat(4.5f);
        return scene->Adopt(v, ValueBasedType());
      }
      case Child::FalseValue: return scene->Adopt(new Daz_CallCounter, FalseValueType());
      case Child::Counter: return scene->Adopt(new Daz_CallCounter);
    }
    // Not reached for the kinds listed; it covers an int cast to Child that matches none of them.
    return nullptr;
  }

  // Child::None leaves the link empty. A failed ASSERT_TRUE returns from this function only, so
  // the calling test goes on.
  void Link(int index, Child kind) {
    if (R3o_Channel* c = Make(kind)) {
      ASSERT_TRUE(probe->SetChild(c, index));
    }
  }

  std::vector<std::string> Messages() { return globalEngine->GetDebugMessages(1); }

  std::unique_ptr<R3oScene> scene;
  Daz_LinkProbe* probe = nullptr;
};

TEST_F(LinkTest, DeclaresOneLinkPerCallWithTheTypeOfItsKind) {
  // Asserted before the loop, which reads one record for each expected row.
  ASSERT_EQ(probe->GetChildCount(), int(Daz_LinkProbe::kLinkCount));
  struct Expected {
    GUID type;
    const char* typeText;
    const char* name;
    int createIndex;
  } expected[] = {
      {HostTypes::Value, "Value", "Value in", 0},
      {HostTypes::Text, "Text", "Text in", 1},
      {HostTypes::ValueVector, "Value Vector", "Vector in", 2},
      {HostTypes::Matrix, "Matrix", "Matrix in", 3},
      {HostTypes::AnyType, "all types are accepted", "Anything", -1},
  };
  for (int i = 0; i < Daz_LinkProbe::kLinkCount; ++i) {
    SCOPED_TRACE(i);
    const ChildCreation* record = probe->GetChildCreateType(i);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->acceptedType.typeGuid, expected[i].type);
    // The accepted type is stored in typeGuid; baseGuid keeps the default from InitChildCreation
    // even for the typed links.
    EXPECT_EQ(record->acceptedType.baseGuid, HostTypes::AnyType);
    EXPECT_STREQ(record->acceptedType.name, expected[i].typeText);
    EXPECT_STREQ(record->linkName, expected[i].name);
    EXPECT_EQ(record->createIndex, expected[i].createIndex);
    EXPECT_EQ(record->argument, 1);
    EXPECT_STREQ(probe->GetChildLinkName(i), expected[i].name);
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(LinkTest, CreateLinkBoundsItsTextsAndGoesOnAfterANullText) {
  // Both are longer than the record's fields, which keep 79 and 99 characters.
  std::string longType(120, 't'), longName(150, 'n');
  probe->CreateLink(HostTypes::Value, longType.c_str(), longName.c_str(), 2, false);
  // The constructor declared links 0 to 4, so the new one is link 5.
  const ChildCreation* record = probe->GetChildCreateType(5);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(std::string(record->acceptedType.name), std::string(79, 't'));
  EXPECT_EQ(std::string(record->linkName), std::string(99, 'n'));
  EXPECT_EQ(record->argument, 2);
  EXPECT_EQ(record->createIndex, 5);

  // Each null text is reported and leaves its field empty, yet the link is still added: five from
  // the constructor and two here make 7. As a list it has createIndex -1.
  probe->CreateLink(HostTypes::Value, nullptr, nullptr, 1, true);
  ASSERT_EQ(probe->GetChildCount(), 7);
  EXPECT_STREQ(probe->GetChildCreateType(6)->acceptedType.name, "");
  EXPECT_EQ(probe->GetChildCreateType(6)->createIndex, -1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"ChannelExtension<class Daz_LinkProbe>::CreateLink().TypeName",
                                                  "ChannelExtension<class Daz_LinkProbe>::CreateLink().Name"}));
}

TEST_F(LinkTest, LinkNamesFillGapsWithNone) {
  // Asking for a name past the end extends the list. From five names, index 8 adds "[none]" at 5,
  // 6 and 7 and an empty name at 8 itself.
  EXPECT_STREQ(probe->GetChildLinkName(8), "");
  EXPECT_EQ(probe->LinkNames(), (std::vector<std::string>{"Value in", "Text in", "Vector in", "Matrix in",
                                                          "Anything", "[none]", "[none]", "[none]", ""}));
  // Setting works the same way: index 9 is filled with "[none]" on the way to 10.
  probe->SetChildLinkName(10, "Late");
  EXPECT_STREQ(probe->GetChildLinkName(9), "[none]");
  EXPECT_STREQ(probe->GetChildLinkName(10), "Late");
  EXPECT_EQ(probe->GetChildLinkErrorText(0), "ChildLinkError[Value in]");
  EXPECT_EQ(probe->GetChildLinkInvalidText(1), "ChildLinkInvalid[Text in]");
  // A null name is reported but still replaces the old one, with an empty text.
  probe->SetChildLinkName(2, nullptr);
  EXPECT_STREQ(probe->GetChildLinkName(2), "");
  EXPECT_EQ(Messages(), std::vector<std::string>{"ChannelExtension<class Daz_LinkProbe>::SetChildLinkName().name"});
}

TEST_F(LinkTest, IdentityNamesAndGroup) {
  EXPECT_STREQ(probe->CE_GetOwnName(), "[no-name]");
  EXPECT_STREQ(probe->CE_GetOwnCGRName(), "[no-name]");  // no group: an empty name
  probe->SetChannelName("Probe");
  // The channel's name is looked up at the call, so the change shows at once, unlike that of the
  // group.
  EXPECT_STREQ(probe->CE_GetOwnName(), "Probe");

  R3o_ChannelGroup group("Harbour", "harbour.scene");
  probe->SetChannelGroup(&group);
  EXPECT_STREQ(probe->CE_GetOwnCGRName(), "[no-name]");  // taken once, by CE_SetSelf
  // Calling it again with the same channel takes the group's name anew.
  probe->CE_SetSelf(probe);
  EXPECT_STREQ(probe->CE_GetOwnCGRName(), "Harbour");

  // Without a channel the two names fall back to different texts, "[unknown]" for the group and
  // "[no-name]" for the channel.
  probe->CE_SetSelf(nullptr);
  EXPECT_STREQ(probe->CE_GetOwnCGRName(), "[unknown]");
  EXPECT_STREQ(probe->CE_GetOwnName(), "[no-name]");
  // With no channel set no index is valid, so even link 0 is reported as a bad index.
  EXPECT_FALSE(probe->CE_IsChildLinked(0));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"ChannelExtension<class Daz_LinkProbe>::CE_SetSelf().self",
                                                  BadIndex(0)}));
}

// Each case links one channel (or none) and makes one access; a refused access leaves the
// caller's variable as it was.
enum class Access {
  // An access named Fallback passes the index first and returns a value; its plain counterpart
  // fills a variable and returns success.
  Float, Int, Bool, FloatFallback, IntFallback, IntOrMinusOne, SetInt, SetUnsigned,
  Vector, VectorFallback, VectorXZ, SetVector,
  StringPointer, StringFallback, CopyBuffer, CopyStd, CopyStdAllowNull, SetString,
  Matrix, MatrixFallback, IsLinked, Call, LinkedName
};

// One row of the table. The child is placed at link while the access asks for index, so a row can
// ask past the count although a child is linked.
struct LinkCase {
  const char* what;
  int link;  // where the child goes
  // Kept as an int because Child is a protected member of LinkTest and cannot be named here.
  int child;  // LinkTest::Child
  Access access;
  unsigned index;  // the index asked for
  // For the fallback forms, which return no success flag, this says whether the result differs
  // from the fallback.
  bool ok;
  std::string expected;  // the value read, as text, or the sentinel when refused
  // The complete list in order; an empty one means that the access must stay silent.
  std::vector<std::string> messages;
};

// std::to_string prints six decimals, so (1, 2, 3) becomes "1.000000,2.000000,3.000000". Expected
// and actual vectors both pass through here and compare as text.
std::string Text(const D3DXVECTOR3& v) {
  return std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z);
}

TEST_F(LinkTest, TypedAccessTable) {
  using C = Child;
  auto c = [](C k) { return int(k); };
  const int V = Daz_LinkProbe::kValue, T = Daz_LinkProbe::kText, Ve = Daz_LinkProbe::kVector,
            M = Daz_LinkProbe::kMatrix, A = Daz_LinkProbe::kAny;
  const std::string vec123 = Text(D3DXVECTOR3(1, 2, 3)), sentinelVec = Text(D3DXVECTOR3(-9, -9, -9));
  // Converting NaN to int is undefined in plain C++, so the rows fix the result at the smallest
  // int, -2147483648.
  const std::string intMin = std::to_string(std::numeric_limits<int>::min());
  // The rows follow one scheme: an empty link is refused silently, while a wrong child type and an
  // index past the count each give one message. Valid indices are 0 to 4, so 5 is the first bad
  // one. As a bool, a value counts as true only above zero, which makes -2.75 and NaN false.
  const LinkCase cases[] = {
      {"value child", V, c(C::Value), Access::Float, 0, true, std::to_string(2.75f), {}},
      {"int truncates", V, c(C::Value), Access::Int, 0, true, "2", {}},
      {"negative int truncates toward zero", V, c(C::NegativeValue), Access::Int, 0, true, "-2", {}},
      {"NaN as int is the integer indefinite", V, c(C::NanValue), Access::Int, 0, true, intMin, {}},
      {"bool of a positive value", V, c(C::Value), Access::Bool, 0, true, "1", {}},
      {"bool of a negative value", V, c(C::NegativeValue), Access::Bool, 0, true, "0", {}},
      {"bool of NaN", V, c(C::NanValue), Access::Bool, 0, true, "0", {}},
      {"float fallback unused", V, c(C::Value), Access::FloatFallback, 0, true, std::to_string(2.75f), {}},
      {"int fallback unused", V, c(C::Value), Access::IntFallback, 0, true, "2", {}},
      {"base declared as value", V, c(C::ValueBased), Access::Float, 0, true, std::to_string(4.5f), {}},
      {"own GUID as base is refused", V, c(C::OwnBase), Access::Float, 0, false, "sentinel", {Mismatch(0)}},
      {"false claim of the value base", V, c(C::FalseValue), Access::Float, 0, false, "sentinel", {Mismatch(0)}},
      {"text on a value link", V, c(C::Text), Access::Float, 0, false, "sentinel", {Mismatch(0)}},
      {"text on a value link, int", V, c(C::Text), Access::Int, 0, false, "sentinel", {Mismatch(0)}},
      {"empty value link", V, c(C::None), Access::Float, 0, false, "sentinel", {}},
      {"empty value link, fallback", V, c(C::None), Access::IntFallback, 0, false, "-1", {}},
      {"empty value link, float fallback", V, c(C::None), Access::FloatFallback, 0, false, std::to_string(-1.5f), {}},
      {"index past the count", V, c(C::Value), Access::Float, 9, false, "sentinel", {BadIndex(9)}},
      {"index past the count, fallback", V, c(C::Value), Access::IntFallback, 5, false, "-1", {BadIndex(5)}},
      {"one-argument form", V, c(C::NegativeValue), Access::IntOrMinusOne, 0, true, "-2", {}},
      {"one-argument form, empty link", V, c(C::None), Access::IntOrMinusOne, 0, false, "-1", {}},
      {"one-argument form, wrong type", V, c(C::Text), Access::IntOrMinusOne, 0, false, "-1", {Mismatch(0)}},
      {"one-argument form, past the count", V, c(C::Value), Access::IntOrMinusOne, 7, false, "-1", {BadIndex(7)}},
      {"set int", V, c(C::Value), Access::SetInt, 0, true, std::to_string(-7.0f), {}},
      {"set unsigned", V, c(C::Value), Access::SetUnsigned, 0, true, std::to_string(7.0f), {}},
      {"set on a wrong type", V, c(C::Vector), Access::SetInt, 0, false, "sentinel", {Mismatch(0)}},
      {"vector", Ve, c(C::Vector), Access::Vector, 2, true, vec123, {}},
      {"vector on a value child", Ve, c(C::Value), Access::Vector, 2, false, sentinelVec, {Mismatch(2)}},
      {"empty vector link, fallback", Ve, c(C::None), Access::VectorFallback, 2, false, sentinelVec, {}},
      {"vector xz", Ve, c(C::Vector), Access::VectorXZ, 2, true, "1.000000,3.000000", {}},
      {"set vector", Ve, c(C::Vector), Access::SetVector, 2, true, Text(D3DXVECTOR3(4, 5, 6)), {}},
      {"text pointer", T, c(C::Text), Access::StringPointer, 1, true, "hello", {}},
      {"text pointer, empty link gives null", T, c(C::None), Access::StringPointer, 1, false, "null", {}},
      {"text pointer, wrong type", T, c(C::Value), Access::StringPointer, 1, false, "sentinel", {Mismatch(1)}},
      {"text fallback for a null text", T, c(C::NullText), Access::StringFallback, 1, false, "fallback", {}},
      {"copy into a small buffer", T, c(C::Text), Access::CopyBuffer, 1, true, "hel", {}},
      {"copy a null text", T, c(C::NullText), Access::CopyBuffer, 1, false, "sentinel", {}},
      {"append a text", T, c(C::Text), Access::CopyStd, 1, true, "<hello", {}},
      {"append a null text", T, c(C::NullText), Access::CopyStd, 1, false, "<", {}},
      {"append a null text, allowed", T, c(C::NullText), Access::CopyStdAllowNull, 1, true, "<", {}},
      {"append from an empty link, allowed", T, c(C::None), Access::CopyStdAllowNull, 1, false, "<", {}},
      {"set text", T, c(C::Text), Access::SetString, 1, true, "%s%n", {}},
      {"matrix", M, c(C::Matrix), Access::Matrix, 3, true, "1.000000", {}},
      {"matrix on a text child", M, c(C::Text), Access::Matrix, 3, false, "-9.000000", {Mismatch(3)}},
      {"matrix fallback", M, c(C::None), Access::MatrixFallback, 3, false, "-9.000000", {}},
      {"any type linked", A, c(C::Text), Access::IsLinked, 4, true, "", {}},
      {"any type empty", A, c(C::None), Access::IsLinked, 4, false, "", {}},
      {"call a child", A, c(C::Counter), Access::Call, 4, true, "1", {}},
      {"call an empty link", A, c(C::None), Access::Call, 4, false, "", {}},
      {"call past the count", A, c(C::Counter), Access::Call, 5, false, "0", {BadIndex(5)}},
      {"linked child name", A, c(C::Counter), Access::LinkedName, 4, true, "Counted", {}},
  };

  for (const LinkCase& k : cases) {
    SCOPED_TRACE(k.what);
    // Each row starts from a new probe, so no child, cache or message of an earlier row can affect
    // it.
    Reset();
    R3o_Channel* child = Make(Child(k.child));
    if (child) {
      // Linking succeeds even for a child of the wrong type, such as a text on the value link; the
      // type is checked only at the access.
      ASSERT_TRUE(probe->SetChild(child, k.link));
      child->SetChannelName("Counted");
    }
    // Removes anything reported while linking, so the comparison at the end sees the access alone.
    globalEngine->ClearDebugMessages();

    bool ok = false;
    // Stays empty where an access yields nothing to read, as for IsLinked or a call on an empty
    // link.
    std::string got;
    switch (k.access) {
      case Access::Float: {
        // No child holds -99, so finding it afterwards means that the variable was not written.
        float v = -99.0f;
        ok = probe->CE_GetValue(v, k.index);
        got = v == -99.0f ? "sentinel" : std::to_string(v);
        break;
      }
      case Access::Int: {
        int v = -99;
        ok = probe->CE_GetValue(v, k.index);
        got = v == -99 ? "sentinel" : std::to_string(v);
        break;
      }
      case Access::Bool: {
        // A bool has no spare value for a sentinel. Starting with true, the rows that expect 0
        // show that the variable was written.
        bool v = true;
        ok = probe->CE_GetValue(v, k.index);
        got = v ? "1" : "0";
        break;
      }
      case Access::FloatFallback: {
        float v = probe->CE_GetValue(k.index, -1.5f);
        // Success is told by the value alone, so a row for this form must not use a child that
        // holds -1.5.
        ok = v != -1.5f;
        got = std::to_string(v);
        break;
      }
      case Access::IntFallback: {
        int v = probe->CE_GetValue(k.index, -1);
        ok = v != -1;
        got = std::to_string(v);
        break;
      }
      case Access::IntOrMinusOne: {
        // The fallback of -1 is built into this form.
        int v = probe->CE_GetValue(k.index);
        ok = v != -1;
        got = std::to_string(v);
        break;
      }
      case Access::SetInt:
      case Access::SetUnsigned: {
        // The int and the unsigned argument are both written as a float: -7 and 7.
        ok = k.access == Access::SetInt ? probe->CE_SetValue(-7, k.index) : probe->CE_SetValue(7u, k.index);
        // The cast gives null for the vector child and for an empty link, so the value is read
        // back only from a real value channel.
        auto* value = dynamic_cast<Daz_FloatChannel*>(child);
        got = ok && value ? std::to_string(value->GetFloat()) : "sentinel";
        break;
      }
      case Access::Vector: {
        D3DXVECTOR3 v(-9, -9, -9);
        ok = probe->CE_GetVector(v, k.index);
        got = Text(v);
        break;
      }
      case Access::VectorFallback: {
        D3DXVECTOR3 v = probe->CE_GetVector(k.index, D3DXVECTOR3(-9, -9, -9));
        got = Text(v);
        ok = got != Text(D3DXVECTOR3(-9, -9, -9));
        break;
      }
      case Access::VectorXZ: {
        PelmMathLib::Vec2 xz(-9, -9);
        // The vector's x goes to x and its z to y, so (1, 2, 3) reads as (1, 3).
        ok = probe->CE_GetVectorXZ(xz, k.index);
        got = std::to_string(xz.x) + "," + std::to_string(xz.y);
        // The fallback form is checked in the same row and must agree with the variable form.
        PelmMathLib::Vec2 fallback = probe->CE_GetVectorXZ(k.index, PelmMathLib::Vec2(-9, -9));
        EXPECT_EQ(fallback.x, xz.x);
        EXPECT_EQ(fallback.y, xz.y);
        break;
      }
      case Access::SetVector: {
        const PelmMathLib::Vec3 v(4, 5, 6);
        ok = probe->CE_SetVector(v, k.index);
        // The cast is unchecked, so rows with this access must link a vector channel.
        got = Text(static_cast<Daz_VectorChannel*>(child)->GetVector());
        break;
      }
      case Access::StringPointer: {
        char sentinel[] = "sentinel";
        char* p = sentinel;
        // An empty link sets the pointer to null, but a wrong child type leaves it alone. The rows
        // tell the two apart by "null" and "sentinel".
        ok = probe->CE_GetStringPointer(&p, k.index);
        got = p ? std::string(p) : "null";
        break;
      }
      case Access::StringFallback: {
        char fallback[] = "fallback";
        char* p = probe->CE_GetStringPointer(k.index, fallback);
        // Addresses are compared, not texts. A text channel without a text counts as having none,
        // so the fallback itself comes back.
        ok = p != fallback;
        got = p;
        break;
      }
      case Access::CopyBuffer: {
        char buffer[4] = {'s', 'e', 'n', '\0'};
        // Four bytes hold three characters and the terminator, so "hello" is cut to "hel" and
        // still counts as a success.
        ok = probe->CE_CopyString(buffer, sizeof(buffer), k.index);
        got = std::strcmp(buffer, "sen") == 0 ? "sentinel" : buffer;
        // A zero size and a null buffer are refused in every row that copies to a buffer, and
        // silently, since those rows expect no message.
        EXPECT_FALSE(probe->CE_CopyString(buffer, 0, k.index));
        // The cast picks the char form; a bare nullptr would fit the wide one as well.
        EXPECT_FALSE(probe->CE_CopyString(static_cast<char*>(nullptr), 4, k.index));
        break;
      }
      case Access::CopyStd:
      case Access::CopyStdAllowNull: {
        // The leading character shows that the text is appended to the string and does not replace
        // it.
        std::string s = "<";
        // The last argument makes a null text a success that adds nothing. An empty link fails
        // regardless.
        ok = probe->CE_CopyString(s, k.index, k.access == Access::CopyStdAllowNull);
        got = s;
        break;
      }
      case Access::SetString: {
        // The percent signs must be stored as plain characters; taken as a format, they would read
        // and write through missing arguments.
        ok = probe->CE_SetString(std::string("%s%n"), k.index);
        // Unchecked cast: rows with this access must link a text channel.
        got = static_cast<Daz_StringChannel*>(child)->GetString();
        break;
      }
      case Access::Matrix: {
        D3DXMATRIX m;
        // Only this element is set before the call and read after it, so the others need no value.
        m._12 = -9.0f;
        ok = probe->CE_GetMatrix(m, k.index);
        got = std::to_string(m._12);
        break;
      }
      case Access::MatrixFallback: {
        D3DXMATRIX fallback;
        std::memset(&fallback, 0, sizeof(fallback));
        fallback._12 = -9.0f;
        D3DXMATRIX m = probe->CE_GetMatrix(k.index, fallback);
        ok = m._12 != -9.0f;
        got = std::to_string(m._12);
        break;
      }
      case Access::IsLinked: ok = probe->CE_IsChildLinked(k.index); break;
      case Access::Call: {
        ok = probe->CE_CallChild(k.index);
        // The count is read even after a refused call. That is why the row past the count expects
        // "0", while the one with an empty link has no counter and expects an empty text.
        if (auto* counter = dynamic_cast<Daz_CallCounter*>(child)) got = std::to_string(counter->calls);
        break;
      }
      case Access::LinkedName: {
        const char* name = probe->CE_GetLinkedChildName(k.index);
        ok = name != nullptr;
        got = name ? name : "null";
        break;
      }
    }
    EXPECT_EQ(ok, k.ok);
    EXPECT_EQ(got, k.expected);
    // Compares the whole list, so an extra report fails a row whose value is right.
    EXPECT_EQ(Messages(), k.messages);
  }
}

TEST_F(LinkTest, CachesHoldTheChildLastReached) {
  Link(Daz_LinkProbe::kValue, Child::Value);
  R3o_Channel* value = probe->GetChild(Daz_LinkProbe::kValue);
  float v = 0;
  EXPECT_TRUE(probe->CE_GetValue(v, Daz_LinkProbe::kValue));
  EXPECT_EQ(probe->ValueCache(), value);
  // Passing null empties the link. The cache is checked after the next access, which fails and
  // must not keep the old pointer.
  probe->SetChild(nullptr, Daz_LinkProbe::kValue);
  EXPECT_FALSE(probe->CE_GetValue(v, Daz_LinkProbe::kValue));
  EXPECT_EQ(probe->ValueCache(), nullptr);  // stored even when null
}

// Literal and enumerated link indices pick the out-form for a variable and the fallback
// form for a value.
TEST_F(LinkTest, ValueFormsChooseByTheirFirstArgument) {
  Link(Daz_LinkProbe::kValue, Child::Value);
  int asInt = 0;
  float asFloat = 0;
  bool asBool = false;
  // The index is unsigned because an int variable with a plain 0 does not compile, as the
  // assertions further down state. The float variable can take an enumerator or a plain int.
  EXPECT_TRUE(probe->CE_GetValue(asInt, 0u));
  EXPECT_TRUE(probe->CE_GetValue(asFloat, Daz_LinkProbe::kValue));
  EXPECT_TRUE(probe->CE_GetValue(asBool, 0u));
  EXPECT_EQ(asInt, 2);
  EXPECT_EQ(asFloat, 2.75f);
  EXPECT_TRUE(asBool);
  // A literal cannot be an out-argument, so 0 is the link and -1 the fallback; 2.75 is cut to 2.
  EXPECT_EQ(probe->CE_GetValue(0, -1), 2);
  EXPECT_EQ(probe->CE_GetValue(Daz_LinkProbe::kValue, 0.5f), 2.75f);
  // Nothing is linked at kText, so the fallback comes back.
  EXPECT_EQ(probe->CE_GetValue(Daz_LinkProbe::kText, -1), -1);
  EXPECT_TRUE(probe->CE_SetValue(3.5, Daz_LinkProbe::kValue));
  EXPECT_EQ(probe->CE_GetValue(0u, 0.0f), 3.5f);

  // An int link read with a fallback, written unsigned: the value of that link, else -1.
  int link = Daz_LinkProbe::kValue;
  // The link now holds 3.5, which truncates to 3. Without the cast, the int variable followed by a
  // signed value would be refused.
  EXPECT_EQ(probe->CE_GetValue(static_cast<unsigned>(link), -1), 3);
  link = Daz_LinkProbe::kText;
  EXPECT_EQ(probe->CE_GetValue(static_cast<unsigned>(link), -1), -1);
  // A fallback of 0 is returned like any other and is not treated as a missing one.
  EXPECT_EQ(probe->CE_GetValue(static_cast<unsigned>(link), 0), 0);
  unsigned unsignedLink = Daz_LinkProbe::kValue;
  // An unsigned variable is taken as the link, so no cast is needed.
  EXPECT_EQ(probe->CE_GetValue(unsignedLink, -1), 3);
}

// Which form a call picks, or that it is refused, told at compile time: a refused call
// cannot be written in a test.
template <class A, class B, class = void>
struct GetValueCall {
  // Chosen when the call below is not valid C++; the failure then becomes a value that can be
  // tested instead of an error.
  static constexpr bool compiles = false;
};
// Preferred whenever the call compiles. The reference in A matters: int& stands for a variable and
// plain int for a temporary such as a literal.
template <class A, class B>
struct GetValueCall<A, B, std::void_t<decltype(std::declval<Daz_LinkProbe&>().CE_GetValue(std::declval<A>(), std::declval<B>()))>> {
  static constexpr bool compiles = true;
  using Result = decltype(std::declval<Daz_LinkProbe&>().CE_GetValue(std::declval<A>(), std::declval<B>()));
};
// The two forms are told apart by their result: bool for the one that fills a variable, the
// fallback's type for the other.
template <class A, class B>
constexpr bool IsOutForm() {
  // Result exists only for a call that compiles, so it may be named only inside this branch.
  if constexpr (GetValueCall<A, B>::compiles)
    return std::is_same<typename GetValueCall<A, B>::Result, bool>::value;
  return false;
}
// R is the type the fallback form should return; a refused call gives false.
template <class A, class B, class R>
constexpr bool IsFallbackForm() {
  if constexpr (GetValueCall<A, B>::compiles)
    return std::is_same<typename GetValueCall<A, B>::Result, R>::value;
  return false;
}
enum PlainLink { kPlainLink };
// Does not convert to an integer by itself, unlike PlainLink, so it tests that the index parameter
// accepts scoped enumerators too.
enum class ScopedLink : unsigned { kLink };

// The call that could be either form: an int variable and a signed integer.
static_assert(!GetValueCall<int&, int>::compiles, "CE_GetValue(intVar, -1) must not compile");
// The refusal covers signed types wider and narrower than int, not just int itself.
static_assert(!GetValueCall<int&, long>::compiles, "CE_GetValue(intVar, -1L) must not compile");
static_assert(!GetValueCall<int&, short>::compiles, "CE_GetValue(intVar, short) must not compile");
// Everything else keeps its one meaning.
static_assert(IsOutForm<int&, unsigned>(), "int variable, unsigned link");
static_assert(IsOutForm<int&, PlainLink>(), "int variable, enumerator link");
static_assert(IsOutForm<int&, ScopedLink>(), "int variable, scoped enumerator link");
// A float variable cannot be a link index, so a signed index leaves no doubt here, as it would
// with an int variable.
static_assert(IsOutForm<float&, int>(), "float variable, int literal link");
static_assert(IsOutForm<bool&, int>(), "bool variable, int literal link");
static_assert(IsOutForm<float&, unsigned>(), "float variable, unsigned link");
static_assert(IsFallbackForm<unsigned&, int, int>(), "unsigned link variable, int fallback");
static_assert(IsFallbackForm<unsigned, int, int>(), "unsigned link, int fallback");
static_assert(IsFallbackForm<int, int, int>(), "int literal link, int fallback");
static_assert(IsFallbackForm<unsigned, float, float>(), "unsigned link, float fallback");
static_assert(IsFallbackForm<const int&, int, int>(), "a constant int is a link, never an out-argument");
static_assert(std::is_same<decltype(std::declval<Daz_LinkProbe&>().CE_GetValue(0u)), int>::value,
              "the one-argument form gives an int");

TEST_F(LinkTest, WideTexts) {
  auto* text = static_cast<Daz_StringChannel*>(scene->CreateChannel(HostTypes::Text));
  probe->SetChild(text, Daz_LinkProbe::kText);
  EXPECT_TRUE(probe->CE_SetString(std::wstring(L"h\u00e9llo"), Daz_LinkProbe::kText));
  std::wstring appended = L">";
  EXPECT_TRUE(probe->CE_CopyString(appended, Daz_LinkProbe::kText));
  EXPECT_EQ(appended, L">h\u00e9llo");
  wchar_t small[3];
  // The size counts wide characters, not bytes: two characters and the terminator fit in 3.
  EXPECT_TRUE(probe->CE_CopyString(small, 3, Daz_LinkProbe::kText));
  EXPECT_EQ(std::wstring(small), L"h\u00e9");
  wchar_t* p = nullptr;
  EXPECT_TRUE(probe->CE_GetStringPointer(&p, Daz_LinkProbe::kText));
  EXPECT_EQ(std::wstring(p), L"h\u00e9llo");
  wchar_t fallback[] = L"none";
  EXPECT_EQ(std::wstring(probe->CE_GetWStringPointer(Daz_LinkProbe::kText, fallback)), L"h\u00e9llo");
  probe->SetChild(nullptr, Daz_LinkProbe::kText);
  // Compares addresses: with the link empty, the caller's own buffer comes back.
  EXPECT_EQ(probe->CE_GetWStringPointer(Daz_LinkProbe::kText, fallback), fallback);
  EXPECT_FALSE(probe->CE_CopyString(appended, Daz_LinkProbe::kText));
  // Covers the accesses to the emptied link as well, which must fail without a report.
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
