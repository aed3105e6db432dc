#include "CellSelect.h"

CellRange FindCell(const std::wstring& source, const std::wstring& rowSeparator, const std::wstring& columnSeparator,
                   int row, int column) {
  const CellRange empty;
  // An empty separator is found at once everywhere: every row and every cell is empty.
  if (rowSeparator.empty() || columnSeparator.empty() || column < 0) return empty;
  size_t position = 0;
  // Each skip passes a separator, so a huge row ends at the source's end, not after row turns.
  for (int r = 0; r < row; ++r) {
    const size_t found = source.find(rowSeparator, position);
    if (found == std::wstring::npos) return empty;
    position = found + rowSeparator.size();
  }
  const size_t found = source.find(rowSeparator, position);
  const size_t rowEnd = found == std::wstring::npos ? source.size() : found;
  for (int c = column;;) {
    const size_t separator = source.find(columnSeparator, position);
    // A separator that starts exactly at the row end still counts.
    if (separator == std::wstring::npos || separator > rowEnd) {
      // A start past the row end (after a separator at the row end) is no cell.
      if (c > 0 || position > rowEnd) return empty;
      return CellRange{position, rowEnd};
    }
    if (c == 0) return CellRange{position, separator};
    position = separator + columnSeparator.size();
    --c;
  }
}

std::wstring CellText(const std::wstring& source, const CellRange& range, size_t maxUnits) {
  std::wstring cell;
  size_t units = 0;
  for (size_t i = range.start; i < range.end && i < source.size(); ++i) {
    const size_t width = static_cast<unsigned long>(source[i]) > 0xFFFF ? 2 : 1;
    if (units + width > maxUnits) break;
    units += width;
    cell += source[i];
  }
  return cell;
}
