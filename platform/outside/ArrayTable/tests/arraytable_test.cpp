// The array table stand-in loaded as the host loads it: rows from a text, cells through the
// row index and the column channels, the rows written back, bad texts refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ArrayColumns.h"
#include "Engine.h"
#include "Scene.h"

namespace {

// Loads the four plug-ins and wires one table to an input text, an output text and a row index.
// Tests then act through the channels, so the links and type lookups are exercised along with the
// table.
class ArrayTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("CHANNELS_PLUGIN_DIR");
    ASSERT_NE(dir, nullptr);
    std::string error;
    // The libraries must be loaded before the scene is asked for channels of their types.
    for (const char* lib : {"ArrayTable", "ArrayRowIndex", "ArrayValueColumn", "ArrayVectorColumn"})
      ASSERT_TRUE(plugins.Load(std::string(dir) + "/" + lib + ".so", error)) << error;
    scene.reset(new R3oScene(&plugins));
    table = Make(Daz_ArrayTable::kType);
    rows = Make(HostTypes::Text);
    written = Make(HostTypes::Text);
    ASSERT_TRUE(table->SetChild(rows, 0));
    ASSERT_TRUE(table->SetChild(written, 1));
    row = Make(Daz_ArrayRowIndex::kType);
    ASSERT_TRUE(row->SetChild(table, 0));
    // The engine is shared between tests, so old messages are cleared before a test looks at the
    // last one.
    globalEngine->ClearDebugMessages();
  }

  // Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
  R3o_Channel* Make(const GUID& type) {
    std::string error;
    R3o_Channel* c = scene->CreateChannel(type, &error);
    EXPECT_NE(c, nullptr) << error;
    return c;
  }

  // Gives each column channel its own index channel, so columns can differ while sharing the table
  // and its row.
  R3o_Channel* Column(const GUID& type, float column) {
    R3o_Channel* c = Make(type);
    R3o_Channel* index = Make(HostTypes::Value);
    static_cast<Daz_FloatChannel*>(index)->SetFloat(column);
    EXPECT_TRUE(c->SetChild(table, 0));
    EXPECT_TRUE(c->SetChild(index, 1));
    return c;
  }

  void SetRows(const char* text) {
    static_cast<Daz_StringChannel*>(rows)->SetString(text);
    // The text is parsed only in this call; setting the string alone leaves the rows unchanged.
    table->CallChannel();
  }
  std::string Written() {
    const char* s = static_cast<Daz_StringChannel*>(written)->GetString();
    return s ? s : "(none)";
  }
  void Select(float r) { static_cast<Daz_FloatChannel*>(row)->SetFloat(r); }

  // Declared before the scene, so it is destroyed after it and the plug-ins' registry outlives the
  // channels.
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  R3o_Channel* table = nullptr;
  R3o_Channel* rows = nullptr;
  R3o_Channel* written = nullptr;
  R3o_Channel* row = nullptr;
};

TEST_F(ArrayTableTest, CellsOfTheSelectedRow) {
  // The blank line makes no row, and the spaces and the \r are trimmed away.
  SetRows("1, 2.5, 3, 4, 5\n\n6,7,8,9,10\r\n");
  EXPECT_EQ(Written(), "1,2.5,3,4,5\n6,7,8,9,10\n");
  auto* value = static_cast<Daz_FloatChannel*>(Column(Daz_ArrayValueColumn::kType, 1));
  auto* vector = static_cast<Daz_VectorChannel*>(Column(Daz_ArrayVectorColumn::kType, 2));
  Select(0);
  EXPECT_EQ(value->GetFloat(), 2.5f);
  EXPECT_EQ(vector->GetVector(), D3DXVECTOR3(3, 4, 5));
  Select(1);
  EXPECT_EQ(value->GetFloat(), 7.0f);
  EXPECT_EQ(static_cast<Daz_FloatChannel*>(row)->GetFloat(), 1.0f);
  value->SetFloat(-70.0f);
  vector->SetVector(D3DXVECTOR3(0.5f, 0.25f, 0.125f));
  table->CallChannel();
  // The input text has not changed, so the call keeps the written cells and does not parse the old
  // text over them.
  EXPECT_EQ(Written(), "1,2.5,3,4,5\n6,-70,0.5,0.25,0.125\n") << "written back, and not read again";

  // Outside the table: reads give 0, writes grow it; a negative row takes nothing.
  Select(3);
  // Reading row 3 of a two-row table does not grow it; the write that follows does.
  EXPECT_EQ(value->GetFloat(), 0.0f);
  value->SetFloat(9.0f);
  Select(-1);
  value->SetFloat(1.0f);
  EXPECT_EQ(value->GetFloat(), 0.0f);
  table->CallChannel();
  // Row 2 was added empty and prints as a bare newline; row 3 got a 0 in front of the 9. The write
  // at row -1 left no trace.
  EXPECT_EQ(Written(), "1,2.5,3,4,5\n6,-70,0.5,0.25,0.125\n\n0,9\n");
}

TEST_F(ArrayTableTest, BadTextsAreRefused) {
  SetRows("1,2\n3,4\n");
  SetRows("1,2\n3,x4\n");
  EXPECT_EQ(Written(), "1,2\n3,4\n") << "the rows stay";
  // Counting starts at 0, so "x4" on the second line is row 1, column 1.
  EXPECT_NE(globalEngine->GetDebugMessages(1).back().find("row 1, column 1 is not a number"), std::string::npos);
  // Gives 65 digits, each followed by a comma below, so the line is refused when its 65th cell
  // meets the limit of 64.
  std::string wide(Daz_ArrayTable::kMaxColumns + 1, '1');
  std::string line;
  for (char c : wide) line += std::string(1, c) + ",";
  SetRows(line.c_str());
  EXPECT_EQ(Written(), "1,2\n3,4\n");
  SetRows("1e99\n");
  EXPECT_EQ(Written(), "1,2\n3,4\n") << "out of a float's range";
}

}  // namespace
