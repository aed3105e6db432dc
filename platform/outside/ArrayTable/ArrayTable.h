// Stand-in for the outside array table the thrust allocator reads its thrusters from: a table
// of float rows, and value and vector channels that expose one cell (or three) of the row the
// table has selected.
//
//   "Array Table"         rows filled from the text on link "Rows" (one row a line, cells
//                         separated by commas) whenever that text changes; each call writes the
//                         rows as they now are to the text on link "Written rows".
//   "Array Row Index"     value channel: SetFloat selects the table's current row.
//   "Array Value Column"  value channel: the cell of the current row in the column on link
//                         "Column"; SetFloat writes it.
//   "Array Vector Column" vector channel: the three cells from that column on (x, y, z).
//
// Reading a cell outside the table gives 0; writing one grows the table, up to kMaxRows rows
// and kMaxColumns columns (beyond that, and for a negative row, the write is dropped).
#pragma once
#include <string>
#include <vector>

#include "BuiltinChannels.h"
#include "ChannelExtension.h"
#include "PluginExport.h"

class Daz_ArrayTable;
CHANNEL_CLASS_NAME(Daz_ArrayTable);

class PLUGIN_EXPORT Daz_ArrayTable : public ChannelExtension<Daz_ArrayTable>, public R3o_Channel {
 public:
  static constexpr const char* kTypeName = "Array Table";
  static constexpr GUID kType = {0x3C8E51A2, 0x7D14, 0x4B6F, {0x9A, 0x53, 0x1E, 0x6C, 0x2F, 0x80, 0xB4, 0xD7}};
  static constexpr int kMaxRows = 4096;
  static constexpr int kMaxColumns = 64;
  enum Link : unsigned { kRows, kWrittenRows };

  Daz_ArrayTable();
  void CallChannel() override;

  // Replaces the rows by the text's; false (rows unchanged) with the reason for a bad text.
  bool Parse(const std::string& text, std::string& reason);
  std::string Format() const;

  void SelectRow(int row) { _row = row; }
  int SelectedRow() const { return _row; }
  float Cell(int column) const;
  void SetCell(int column, float value);
  int RowCount() const { return static_cast<int>(_rows.size()); }

 private:
  std::vector<std::vector<float>> _rows;
  int _row = 0;
  std::string _lastText;
  bool _haveText = false;
};

// The table on a channel's link 0, or null.
PLUGIN_EXPORT Daz_ArrayTable* LinkedArrayTable(R3o_Channel* channel);
