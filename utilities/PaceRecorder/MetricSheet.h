// A performance log: rows of named counters, one row every `interval` updates up to a
// maximum, written out as a semicolon-separated file.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace CoreFramework {

// One counter's series: one value a row from its start row on.
class PLog {
 public:
  explicit PLog(const std::string& name, unsigned startRow) : name(name), startRow(startRow) {}
  virtual ~PLog() = default;

  std::string name;
  unsigned startRow;
  unsigned cursor = 0;  // rows advanced since the counter began
  std::vector<float> values;
};

class MetricSheet {
 public:
  // An interval of 0 is taken as 1: rows come every interval-th update.
  MetricSheet(const std::string& name, unsigned maximum, unsigned interval);
  MetricSheet(const MetricSheet&) = delete;
  MetricSheet& operator=(const MetricSheet&) = delete;

  // False when there is no counter, or when the file cannot be opened, written or closed.
  virtual bool Write(const std::string& path);
  virtual bool Clear();
  virtual bool IsFull();
  virtual bool AddCounter(const std::string& name);
  virtual bool SetValue(const std::string& name, float value);
  virtual bool Update();
  virtual ~MetricSheet();

  const std::string& Name() const { return _name; }
  unsigned RowCount() const { return _rowCount; }

 private:
  std::string _name;
  unsigned _interval;
  unsigned _rowCount = 1;
  unsigned _maxRowCount;
  unsigned _frameCount = 0;
  std::map<std::string, PLog*> _counters;
};

}  // namespace CoreFramework
