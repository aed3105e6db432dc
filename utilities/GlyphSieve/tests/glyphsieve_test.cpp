// The text cell filter: the selection as a table, and the channel through the stand-in host.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "BuiltinChannels.h"
#include "CellSelect.h"
#include "PluginLoader.h"
#include "Scene.h"

namespace {

// Selects and cuts in one step, with CellText's default limit of 2047 units.
std::wstring Cell(const std::wstring& source, const std::wstring& rows, const std::wstring& columns, int row,
                  int column) {
  return CellText(source, FindCell(source, rows, columns, row, column));
}

// A column past the last cell gives the empty text, but a negative row acts as row 0, since no row
// separator is skipped for it. In "a, b,c, d" the separator is the two characters ", ", so the
// bare comma stays inside the cell "b,c". The largest int as row or column must end at the end of
// the text.
TEST(CellSelect, CellsAsTable) {
  struct Case {
    const wchar_t* source;
    const wchar_t *rows, *columns;
    int row, column;
    const wchar_t* cell;
  } cases[] = {
      {L"a;b|c;d", L"|", L";", 1, 0, L"c"},
      {L"a;b|c;d", L"|", L";", 0, 1, L"b"},
      {L"a;b|c;d", L"|", L";", 1, 1, L"d"},
      {L"a;b|c;d", L"|", L";", 0, 2, L""},
      {L"a;b|c;d", L"|", L";", 2, 0, L""},
      {L"a;b|c;d", L"|", L";", 0, -1, L""},
      {L"a;b|c;d", L"|", L";", -1, 0, L"a"},
      {L"whole row|x", L"|", L";", 0, 0, L"whole row"},
      {L"whole row|x", L"|", L";", 0, 1, L""},
      {L"a, b,c, d", L"|", L", ", 0, 1, L"b,c"},
      {L"a;b", L"", L";", 0, 0, L""},
      {L"a;b", L"|", L"", 0, 0, L""},
      {L"a|b", L"|", L"|", 0, 1, L""},  // a separator at the row end, then none: no cell
      {L"a|b", L"|", L"|", 0, 0, L"a"},
      {L"\u00e9t\u00e9;\U0001F600", L"|", L";", 0, 1, L"\U0001F600"},
      {L"x;y", L"|", L";", std::numeric_limits<int>::max(), 0, L""},
      {L"x;y", L"|", L";", 0, std::numeric_limits<int>::max(), L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Cell(c.source, c.rows, c.columns, c.row, c.column), c.cell) << c.source << " " << c.row << "," << c.column;
}

TEST(CellSelect, LongCellsAreCutWithoutSplittingACharacter) {
  EXPECT_EQ(Cell(std::wstring(3000, L'x'), L"|", L";", 0, 0).size(), 2047u);
  // 2046 units plus the two of the emoji make 2048, one too many, so the cut falls before the
  // emoji and the y after it is dropped too.
  std::wstring pair = std::wstring(2046, L'x') + L"\U0001F600" + L"y";
  EXPECT_EQ(Cell(pair, L"|", L";", 0, 0), std::wstring(2046, L'x'));
  // 2045 plus two is exactly 2047: the emoji fits and only the y is lost.
  std::wstring fits = std::wstring(2045, L'x') + L"\U0001F600" + L"y";
  EXPECT_EQ(Cell(fits, L"|", L";", 0, 0), std::wstring(2045, L'x') + L"\U0001F600");
}

class SieveScene : public ::testing::Test {
 protected:
  SieveScene() {
    std::string error;
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/GlyphSieve.so", error)) << error;
    scene = std::make_unique<R3oScene>(&plugins);
    sieve = dynamic_cast<Daz_StringChannel*>(scene->CreateChannel("GlyphSieve"));
    source = Wide(L"a;b|c;d");
    rows = Wide(L"|");
    columns = Wide(L";");
    row = Value(1);
    column = Value(0);
    sieve->SetChild(source, 0);
    sieve->SetChild(row, 1);
    sieve->SetChild(column, 2);
    sieve->SetChild(rows, 3);
    sieve->SetChild(columns, 4);
  }
  Daz_StringChannel* Wide(const wchar_t* s) {
    auto* t = dynamic_cast<Daz_StringChannel*>(scene->CreateChannel("Text"));
    t->SetWString(s);
    return t;
  }
  Daz_FloatChannel* Value(float v) {
    auto* value = dynamic_cast<Daz_FloatChannel*>(scene->CreateChannel("Value"));
    value->SetFloat(v);
    return value;
  }
  std::wstring Read() {
    // Starts a new render pass first, because the sieve recomputes at most once per pass and would
    // otherwise return the cell it already has.
    scene->Frame({});
    const wchar_t* s = sieve->GetWString();
    return s ? s : L"(null)";
  }

  // Must outlive the scene, which points to it, and so is declared first.
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  Daz_StringChannel *sieve, *source, *rows, *columns;
  Daz_FloatChannel *row, *column;
};

TEST_F(SieveScene, LinksStartAndPasses) {
  const char* names[] = {"Source Text", "Row", "Column", "Row Seperator", "Column Seperator"};
  ASSERT_EQ(sieve->GetChildCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(sieve->GetChildCreateType(i)->linkName, names[i]);
  EXPECT_EQ(sieve->GetChannelType()->baseGuid, HostTypes::Text);
  EXPECT_EQ(Read(), L"c");
  // Fractions are cut off, not rounded: 0.9 is row 0 and 1.5 is column 1, which selects "b".
  row->SetFloat(0.9f);
  column->SetFloat(1.5f);
  EXPECT_EQ(Read(), L"b");
  // Changed within a pass: seen in the next one.
  source->SetWString(L"x;y");
  EXPECT_EQ(std::wstring(sieve->GetWString()), L"b");
  EXPECT_EQ(Read(), L"y");
  // NaN selects no cell. The inputs are all linked and wide, so the empty result replaces "y";
  // compare the next test, where the old cell stays.
  column->SetFloat(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(Read(), L"");
}

TEST_F(SieveScene, MissingOrNarrowInputsKeepThePreviousCell) {
  EXPECT_EQ(Read(), L"c");
  sieve->SetChild(nullptr, 3);
  // Row 0 would select "a"; still reading "c" shows that nothing is recomputed while the row
  // separator is unlinked.
  row->SetFloat(0);
  EXPECT_EQ(Read(), L"c");
  sieve->SetChild(rows, 3);
  auto* narrow = dynamic_cast<Daz_StringChannel*>(scene->CreateChannel("Text"));
  // Only the narrow text is set, so the channel doesn't count as a wide source and the sieve
  // ignores it.
  narrow->SetString("a;b");
  sieve->SetChild(narrow, 0);
  EXPECT_EQ(Read(), L"c");
  sieve->SetChild(source, 0);
  EXPECT_EQ(Read(), L"a");
  // Calling the channel recomputes it.
  row->SetFloat(1);
  // CallChannel goes through the same once-per-pass check, so it needs a fresh pass to have any
  // effect.
  scene->Frame({});
  sieve->CallChannel();
  // The qualified call goes around the sieve's own GetWString and reads the stored text, so the
  // "c" can only come from CallChannel.
  EXPECT_EQ(std::wstring(sieve->Daz_StringChannel::GetWString()), L"c");
}

}  // namespace
