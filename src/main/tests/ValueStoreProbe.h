// What the value-store test plug-in saves and what its load found, reached by the test
// through the channel's feedback class.
#pragma once
#include <string>

struct StoreValues {
  int integer = 0;
  long signedLong = 0;
  unsigned long unsignedLong = 0;
  bool flag = false;
  std::string text;
};

struct StoreResults {
  bool integerRead = false;
  bool signedLongRead = false;
  bool unsignedLongRead = false;
  bool flagRead = false;
  bool textRead = false;
  bool missingRead = true;
  // An 8-byte block read as an integer: refused and skipped, the target untouched.
  bool wideRead = true;
  bool widePendingAfter = true;
  int wideTarget = 12345;
  // Text blocks without a terminator, with an inner zero byte, and empty.
  bool rawTextRead = false;
  std::string rawText;
  bool innerZeroRead = false;
  std::string innerZeroText;
  bool emptyRead = false;
  std::string emptyText = "unchanged";
  // A bool block holding 7.
  bool nonZeroFlagRead = false;
  bool nonZeroFlag = false;
};

class ValueStoreProbe {
 public:
  virtual StoreValues& Values() = 0;
  virtual StoreResults& Results() = 0;

 protected:
  ~ValueStoreProbe() = default;
};

// "Framework value store" padded past the 78 characters a display name keeps.
#define VALUE_STORE_DISPLAY_NAME \
  "Framework value store: a display name longer than the seventy-eight characters kept"
#define VALUE_STORE_TYPE "5C0E6A52-7B1D-4E8A-9F3C-2D4B6A8E1F07"
