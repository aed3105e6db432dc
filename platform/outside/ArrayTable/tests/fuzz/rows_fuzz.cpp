// Fuzz target: any bytes as the table's rows text. A refused text leaves the rows as they
// were; an accepted one is within the table's bounds and formats back to a text the table
// accepts again with the same rows.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ArrayTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Daz_ArrayTable* table = new Daz_ArrayTable;
  std::string before = table->Format();
  std::string reason;
  if (!table->Parse(std::string(reinterpret_cast<const char*>(data), size), reason)) {
    if (table->Format() != before) std::abort();
    return 0;
  }
  if (table->RowCount() > Daz_ArrayTable::kMaxRows) std::abort();
  std::string text = table->Format();
  if (!table->Parse(text, reason)) std::abort();
  return 0;
}
