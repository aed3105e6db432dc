/*
 * Collects named series of numbers row by row and writes them as one table. SetValue fills the
 * current row, Update opens the next one when an interval is complete, and Write sets the series
 * side by side. A counter's startRow plus its cursor is the current row, counted from 0, and the
 * methods keep it equal to _rowCount - 1.
 */
#include "MetricSheet.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace CoreFramework {

MetricSheet::MetricSheet(const std::string& name, unsigned maximum, unsigned interval)
    : _name(name), _interval(interval == 0 ? 1 : interval), _maxRowCount(maximum) {
  _counters["frameRate"] = new PLog("frameRate", 0);
}

MetricSheet::~MetricSheet() {
  for (auto& counter : _counters) delete counter.second;
}

bool MetricSheet::Clear() {
  for (auto& counter : _counters) {
    counter.second->cursor = 0;
    counter.second->startRow = 0;
    counter.second->values.clear();
  }
  _frameCount = 0;
  _rowCount = 1;
  return true;
}

bool MetricSheet::IsFull() { return _rowCount == _maxRowCount; }

bool MetricSheet::AddCounter(const std::string& name) {
  if (_counters.count(name)) return false;
  // Begins in the current row: added while there are 2 rows, it gets start row 1.
  _counters[name] = new PLog(name, _rowCount - 1);
  return true;
}

bool MetricSheet::SetValue(const std::string& name, float value) {
  auto found = _counters.find(name);
  if (found == _counters.end()) return false;
  PLog& log = *found->second;
  // The first value set in a row stands.
  if (log.values.size() > log.cursor) return true;
  // Rows skipped since the last value become 0: with one value and cursor 3, two zeros are put in
  // before the new one.
  log.values.resize(log.cursor, 0.0f);
  log.values.push_back(value);
  return true;
}

bool MetricSheet::Update() {
  ++_frameCount;
  // With interval 5 and maximum 3, updates 5 and 10 add rows and update 15 does not; the last row
  // then stays current.
  if (_frameCount % _interval == 0 && _rowCount < _maxRowCount) {
    ++_rowCount;
    for (auto& counter : _counters) ++counter.second->cursor;
  }
  return true;
}

bool MetricSheet::Write(const std::string& path) {
  if (_counters.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  // Lines end in CR LF, written as bytes.
  std::string text = "#; frame; ";
  for (const auto& counter : _counters) text += counter.first + "; ";
  text += "\r\n";
  for (unsigned r = 0; r < _rowCount; ++r) {
    std::ostringstream row;
    row << (r + 1) << "; " << (r * _interval) << "; ";
    for (const auto& counter : _counters) {
      const PLog& log = *counter.second;
      const unsigned index = r - log.startRow;  // unsigned: rows before the start lie outside
      if (index < log.values.size() && !std::isnan(log.values[index]))
        row << log.values[index];
      else
        row << "n/a";
      row << "; ";
    }
    std::string line = row.str();
    // Only the row is changed, so a dot in a counter's name stays in the heading.
    for (char& c : line)
      if (c == '.') c = ',';
    text += line + "\r\n";
  }
  text += "\r\n";
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Closed even after a short write; closing flushes the buffer and can fail itself.
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

}  // namespace CoreFramework
