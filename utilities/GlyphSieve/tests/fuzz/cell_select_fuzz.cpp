// The cell selection on any source, separators, row and column: no crash; the cell is a piece
// of the source at most 2047 UTF-16 units long, and no column separator starts inside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CellSelect.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10) return 0;
  int32_t row, column;
  std::memcpy(&row, data, 4);
  std::memcpy(&column, data + 4, 4);
  const size_t rowLength = data[8] % 4, columnLength = data[9] % 4;
  // Characters from byte pairs; the high byte's top bit picks a character beyond the BMP.
  std::wstring chars;
  for (size_t i = 10; i + 1 < size; i += 2) {
    unsigned c = data[i] | (data[i + 1] & 0x7F) << 8;
    if (data[i + 1] & 0x80) c += 0x10000;
    chars += static_cast<wchar_t>(c % 8 == 0 ? L'|' : c);
  }
  if (chars.size() < rowLength + columnLength) return 0;
  const std::wstring rows = chars.substr(0, rowLength), columns = chars.substr(rowLength, columnLength);
  const std::wstring source = chars.substr(rowLength + columnLength);
  const CellRange range = FindCell(source, rows, columns, row, column);
  Check(range.start <= range.end && range.end <= source.size());
  const std::wstring cell = CellText(source, range);
  Check(source.compare(range.start, cell.size(), cell) == 0);
  size_t units = 0;
  for (wchar_t c : cell) units += static_cast<unsigned long>(c) > 0xFFFF ? 2 : 1;
  Check(units <= 2047);
  if (!columns.empty())
    for (size_t i = range.start; i < range.end; ++i) Check(source.compare(i, columns.size(), columns) != 0);
  return 0;
}
