/*
 * Turns a text into rows of floats, lets one selected row be read and written cell by cell, and
 * formats the rows back to text. CallChannel drives this: it parses the input only when it differs
 * from the last text seen, then writes out the current rows. Column channels reach the table
 * through LinkedArrayTable and share its single selected row.
 */
#include "ArrayTable.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Engine.h"

Daz_ArrayTable::Daz_ArrayTable() {
  SetChannelName("Array Table");
  CE_SetSelf(this);
  CreateStringLink("Rows", 1, false);
  CreateStringLink("Written rows", 0, false);
}

namespace {
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}
}  // namespace

// Builds the rows in a local vector and swaps them in at the end, so every early return leaves the
// table as it was. Blank lines are skipped and not counted, so row numbers in the reason are
// zero-based over the filled lines.
bool Daz_ArrayTable::Parse(const std::string& text, std::string& reason) {
  std::vector<std::vector<float>> rows;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) {
      if (end == text.size()) break;
      continue;
    }
    if (static_cast<int>(rows.size()) >= kMaxRows) {
      reason = FormatString("more than %d rows", kMaxRows);
      return false;
    }
    std::vector<float> row;
    size_t cellStart = 0;
    // The <= admits an empty last cell: "1," gives the two cells 1 and 0.
    while (cellStart <= line.size()) {
      size_t comma = line.find(',', cellStart);
      if (comma == std::string::npos) comma = line.size();
      std::string cell = Trim(line.substr(cellStart, comma - cellStart));
      cellStart = comma + 1;
      if (static_cast<int>(row.size()) >= kMaxColumns) {
        reason = FormatString("row %d has more than %d columns", static_cast<int>(rows.size()), kMaxColumns);
        return false;
      }
      char* stop = nullptr;
      errno = 0;
      float value = cell.empty() ? 0.0f : std::strtof(cell.c_str(), &stop);
      // A rest after the number, as in "3x", is refused, and so is a value strtof reports as out
      // of range, such as 1e99.
      if (!cell.empty() && (*stop != '\0' || errno == ERANGE)) {
        reason = FormatString("row %d, column %d is not a number: \"%s\"", static_cast<int>(rows.size()),
                              static_cast<int>(row.size()), cell.c_str());
        return false;
      }
      row.push_back(value);
      if (comma == line.size()) break;
    }
    rows.push_back(row);
  }
  _rows.swap(rows);
  return true;
}

std::string Daz_ArrayTable::Format() const {
  std::string out;
  char cell[32];
  for (const std::vector<float>& row : _rows) {
    for (size_t j = 0; j < row.size(); ++j) {
      std::snprintf(cell, sizeof cell, "%s%.7g", j ? "," : "", static_cast<double>(row[j]));
      out += cell;
    }
    out += "\n";
  }
  return out;
}

// Rows may differ in length, so the column is checked against this row and not against a common
// width.
float Daz_ArrayTable::Cell(int column) const {
  if (_row < 0 || _row >= RowCount() || column < 0) return 0.0f;
  const std::vector<float>& row = _rows[static_cast<size_t>(_row)];
  return column < static_cast<int>(row.size()) ? row[static_cast<size_t>(column)] : 0.0f;
}

void Daz_ArrayTable::SetCell(int column, float value) {
  // Checked before any resize, so a write cannot grow the table past its limits.
  if (_row < 0 || _row >= kMaxRows || column < 0 || column >= kMaxColumns) return;
  // Rows skipped over are added empty: with 2 rows, writing column 1 of row 3 leaves row 2 empty
  // and makes row 3 hold 0 and the value.
  if (_row >= RowCount()) _rows.resize(static_cast<size_t>(_row) + 1);
  std::vector<float>& row = _rows[static_cast<size_t>(_row)];
  if (column >= static_cast<int>(row.size())) row.resize(static_cast<size_t>(column) + 1, 0.0f);
  row[static_cast<size_t>(column)] = value;
}

void Daz_ArrayTable::CallChannel() {
  char* text = nullptr;
  // Compares with the last text and not with the rows, so cells changed by SetCell survive until a
  // different text arrives. The flag lets a first text that is empty count as new.
  if (CE_GetStringPointer(&text, kRows) && text && (!_haveText || _lastText != text)) {
    // Remembered before parsing, so a refused text is reported once and not on every call.
    _lastText = text;
    _haveText = true;
    std::string reason;
    if (!Parse(_lastText, reason))
      ShowDebugMessage(FormatString("Array Table: the rows are refused: %s.", reason.c_str()), 1);
  }
  if (GetChild(kWrittenRows)) CE_SetString(Format(), kWrittenRows);
}

Daz_ArrayTable* LinkedArrayTable(R3o_Channel* channel) {
  R3o_Channel* child = channel ? channel->GetChild(0) : nullptr;
  // The type check must come before the static_cast, which checks nothing itself.
  if (!child || !ChannelBaseGuidMatch(child, Daz_ArrayTable::kType)) return nullptr;
  return static_cast<Daz_ArrayTable*>(child);
}

CHANNEL_PLUGIN_ENTRY(Daz_ArrayTable, Daz_ArrayTable::kTypeName, Daz_ArrayTable::kType, Daz_ArrayTable::kType)
