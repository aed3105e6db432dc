// The cell of a table held as text: rows divided by one separator, cells by another, each a
// whole substring. Needs nothing of the host.
#pragma once
#include <cstddef>
#include <string>

struct CellRange {
  size_t start = 0;
  size_t end = 0;  // start == end: the empty text
};

// Row r, column c (from 0) of source; a row or column that does not exist gives an empty range.
CellRange FindCell(const std::wstring& source, const std::wstring& rowSeparator, const std::wstring& columnSeparator,
                   int row, int column);
// The range's text, cut to at most maxUnits UTF-16 units without splitting a character (one
// beyond the BMP counts two units).
std::wstring CellText(const std::wstring& source, const CellRange& range, size_t maxUnits = 2047);
