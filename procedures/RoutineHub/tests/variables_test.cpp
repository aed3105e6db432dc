// Variables and their lists: ranges, names, copies.
#include <cmath>
#include <cstring>
#include <limits>

#include "Procedure.h"
#include "ProcedureTestSupport.h"

namespace {

// NaN makes every ordered comparison false, which decides the NaN rows of the range table.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One row of the range table: a variable with value 0 and the given bounds receives a single
// operation, and then the result, both bounds and the value are compared.
struct FloatRangeCase {
  const char* what;
  float minimum, maximum;
  // Chooses which setter receives v.
  enum { Min, Max, Clamp } op;
  float v;
  int result;  // 0/3 for the bounds, 1/0 (clamped or not) for SetClampedValue
  float minimumAfter, maximumAfter, valueAfter;
};

// A bound is refused with 3 only when it lies strictly beyond the other one, so equal bounds are
// accepted. NaN compares false both ways and is therefore stored as a bound or value without
// clamping. Moving a bound does not adjust the value: after the minimum becomes 1 the value is
// still 0.
TEST(VarFloatRange, BoundsAndClampingFollowTheOrdinaryComparisons) {
  const float lo = kVarDefaultMinimum, hi = kVarDefaultMaximum;
  const FloatRangeCase cases[] = {
      {"minimum equal to the maximum", 0, 1, FloatRangeCase::Min, 1, 0, 1, 1, 0},
      {"minimum above the maximum", 0, 1, FloatRangeCase::Min, 2, 3, 0, 1, 0},
      {"maximum equal to the minimum", 0, 1, FloatRangeCase::Max, 0, 0, 0, 0, 0},
      {"maximum below the minimum", 0, 1, FloatRangeCase::Max, -1, 3, 0, 1, 0},
      {"NaN minimum", 0, 1, FloatRangeCase::Min, kNaN, 0, kNaN, 1, 0},
      {"NaN maximum", 0, 1, FloatRangeCase::Max, kNaN, 0, 0, kNaN, 0},
      {"5 in [0, 1]", 0, 1, FloatRangeCase::Clamp, 5, 1, 0, 1, 1},
      {"-2 in [0, 1]", 0, 1, FloatRangeCase::Clamp, -2, 1, 0, 1, 0},
      {"0.5 in [0, 1]", 0, 1, FloatRangeCase::Clamp, 0.5f, 0, 0, 1, 0.5f},
      {"NaN in [0, 1]", 0, 1, FloatRangeCase::Clamp, kNaN, 0, 0, 1, kNaN},
      {"0 in the default range", lo, hi, FloatRangeCase::Clamp, 0, 1, lo, hi, lo},
      {"the largest float in the default range", lo, hi, FloatRangeCase::Clamp, hi, 0, lo, hi, hi},
  };
  // NaN is not equal to itself, so an ordinary comparison would fail the rows that expect it.
  auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
  for (const FloatRangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    VarFloat var(VarMode_In, "x", 0, c.minimum, c.maximum);
    // SetClampedValue returns a bool, turned into 1 or 0 so that the three operations share one
    // result column.
    int result = c.op == FloatRangeCase::Min   ? var.SetMinimum(c.v)
                 : c.op == FloatRangeCase::Max ? var.SetMaximum(c.v)
                                               : (var.SetClampedValue(c.v) ? 1 : 0);
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(same(var.Minimum(), c.minimumAfter)) << var.Minimum();
    EXPECT_TRUE(same(var.Maximum(), c.maximumAfter)) << var.Maximum();
    EXPECT_TRUE(same(var.Value(), c.valueAfter)) << var.Value();
  }
  // The bit patterns pin the default range exactly: the smallest positive normal float and the
  // largest finite one. Zero and negative numbers lie below that minimum, which is why setting 0
  // in the default range gives the minimum.
  uint32_t bits;
  std::memcpy(&bits, &lo, 4);
  EXPECT_EQ(bits, 0x00800000u);
  std::memcpy(&bits, &hi, 4);
  EXPECT_EQ(bits, 0x7F7FFFFFu);
}

// A vector is out of range when any component is, and a bound replaces it whole.
TEST(VarVec3Range, AnyComponentOutOfRangeTakesTheWholeBound) {
  const VarVector zero{0, 0, 0}, one{1, 1, 1};
  VarVec3 var(VarMode_In, "v", zero, zero, one);

  // Both limits belong to the range: y = 1 equals the maximum and z = 0 equals the minimum, so
  // nothing is clamped.
  EXPECT_FALSE(var.SetClampedValue(VarVector{0.5f, 1, 0}));
  EXPECT_EQ(var.Value().x, 0.5f);
  EXPECT_EQ(var.Value().y, 1.0f);

  // Only y = 2 is too large, but x and z lose their 0.5 as well and the value becomes (1, 1, 1).
  EXPECT_TRUE(var.SetClampedValue(VarVector{0.5f, 2, 0.5f}));
  EXPECT_EQ(var.Value().x, 1.0f);
  EXPECT_EQ(var.Value().y, 1.0f);
  EXPECT_EQ(var.Value().z, 1.0f);

  // z = -1 is too small, so the value becomes the minimum (0, 0, 0).
  EXPECT_TRUE(var.SetClampedValue(VarVector{0.5f, 0.5f, -1}));
  EXPECT_EQ(var.Value().x, 0.0f);
  EXPECT_EQ(var.Value().z, 0.0f);

  // One component beyond the opposite bound, here y = 2 against 1, refuses the whole vector and
  // leaves the old bound in place.
  EXPECT_EQ(var.SetMinimum(VarVector{0, 2, 0}), 3);
  EXPECT_EQ(var.Minimum().y, 0.0f);
  EXPECT_EQ(var.SetMaximum(VarVector{1, -1, 1}), 3);
  EXPECT_EQ(var.Maximum().y, 1.0f);
  EXPECT_EQ(var.SetMinimum(one), 0);  // equal to the maximum
  EXPECT_EQ(var.Minimum().x, 1.0f);
}

// 255 characters is the most a name keeps. The 300 character name is cut to its first 255 without
// a message, so two long names that differ only later become equal.
TEST_F(MessagesTest, NamesUpTo255CharactersStayWholeLongerOnesAreCut) {
  std::string exact(255, 'a'), longer(300, 'b');
  VarFloat a(VarMode_In, exact.c_str(), 0, 0, 1);
  VarFloat b(VarMode_In, longer.c_str(), 0, 0, 1);
  EXPECT_EQ(std::string(a.Name()), exact);
  EXPECT_EQ(std::string(b.Name()), std::string(255, 'b'));
  EXPECT_TRUE(Messages(1).empty());
}

// The constructor reports the type but still stores it, so the object exists with the type it was
// given.
TEST_F(MessagesTest, ATypePastTheLastIsReportedANegativeOneIsNot) {
  VarBase bad(VarType_MAX, VarMode_In, "bad");
  EXPECT_EQ(bad.Type(), VarType_MAX);
  EXPECT_EQ(Messages(1), std::vector<std::string>{"VarBase::VarBase().type<VarType_MAX"});
  VarBase negative(-1, VarMode_In, "negative");
  EXPECT_EQ(Messages(1).size(), 1u);
}

// Copying a list creates new variables with the same type, mode, name, value, range and user data.
// The two lists can then be changed or cleared independently.
TEST_F(MessagesTest, ACopiedListHoldsItsOwnVariablesOfTheSameKinds) {
  Daz_FloatChannel bound;
  VarList source;
  VarFloat f(VarMode_In, "f", 2, -1, 9);
  // Set before AddVar so that the list's own copy carries the binding.
  f.SetUserData(&bound);
  source.AddVar(f);
  source.AddVar(VarVec3(VarMode_Out, "v", VarVector{1, 2, 3}, VarVector{0, 0, 0}, VarVector{5, 5, 5}));

  VarList copy(source);
  ASSERT_EQ(copy.VarCount(), 2u);
  for (unsigned i = 0; i < 2; ++i) {
    EXPECT_NE(copy.AtVariable(i), source.AtVariable(i));
    EXPECT_EQ(copy.AtVariable(i)->Type(), source.AtVariable(i)->Type());
    EXPECT_EQ(copy.AtVariable(i)->Mode(), source.AtVariable(i)->Mode());
    EXPECT_STREQ(copy.AtVariable(i)->Name(), source.AtVariable(i)->Name());
  }
  auto* cf = static_cast<VarFloat*>(copy.AtVariable(0));
  EXPECT_EQ(cf->Value(), 2.0f);
  EXPECT_EQ(cf->Minimum(), -1.0f);
  EXPECT_EQ(cf->Maximum(), 9.0f);
  // Only the pointer is copied: both variables refer to the same channel, which neither list
  // duplicates.
  EXPECT_EQ(cf->UserData(), &bound);
  auto* cv = static_cast<VarVec3*>(copy.AtVariable(1));
  EXPECT_EQ(cv->Value().z, 3.0f);
  EXPECT_EQ(cv->Maximum().y, 5.0f);

  // Clearing the copy must not reach the source, which would happen if the lists shared their
  // variables.
  copy.ClearVars();
  EXPECT_EQ(copy.VarCount(), 0u);
  ASSERT_EQ(source.VarCount(), 2u);
  EXPECT_STREQ(source.AtVariable(1)->Name(), "v");
  EXPECT_TRUE(Messages(1).empty());
}

// An unknown type is reported and skipped, and copying goes on with the next variable. Those after
// it move up, so "c" has index 1 in the target.
TEST_F(MessagesTest, AddVarsSkipsAVariableOfAnUnknownType) {
  VarList source;
  source.AddVar(VarFloat(VarMode_In, "a", 1, 0, 5));
  source.AddVar(VarFloat(VarMode_In, "odd", 1, 0, 5));
  source.AddVar(VarFloat(VarMode_In, "c", 3, 0, 5));
  // The type field leads the record; the list made it a float, so it is put back before the
  // list deletes it.
  const int32_t two = 2, zero = 0;
  // Writes the first four bytes of the object directly. This depends on the type being the first
  // member, so a change to the layout of VarBase would break the test.
  std::memcpy(static_cast<void*>(source.AtVariable(1)), &two, sizeof(two));

  VarList target;
  target.AddVars(source);
  // Has to happen before source is destroyed at the end of the test, and after AddVars has seen
  // the altered type.
  std::memcpy(static_cast<void*>(source.AtVariable(1)), &zero, sizeof(zero));

  ASSERT_EQ(target.VarCount(), 2u);
  EXPECT_STREQ(target.AtVariable(0)->Name(), "a");
  EXPECT_STREQ(target.AtVariable(1)->Name(), "c");
  EXPECT_EQ(Messages(1), std::vector<std::string>{"VarList::AddVars().var->Type()"});
}

// The list holds one variable, so index 1 equals the count and is the first invalid one. Callers
// get null and have to check for it.
TEST_F(MessagesTest, AnIndexPastTheEndGivesNoneAfterItsReport) {
  VarList list;
  list.AddVar(VarFloat(VarMode_In, "a", 1, 0, 5));
  EXPECT_NE(list.AtVariable(0), nullptr);
  EXPECT_EQ(list.AtVariable(1), nullptr);
  EXPECT_EQ(Messages(1), std::vector<std::string>{"VarList::AtVariable().index<VarCount()"});
}

}  // namespace
