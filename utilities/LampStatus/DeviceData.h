// One LED board's identification, filled by the LED service and read by the LED command.
#pragma once
#include <cstdint>

struct DeviceData {
  int32_t vendorId = 0;
  int32_t productId = 0;
  int32_t versionNumber = 0;
  char vendorName[256] = {};
  char productName[256] = {};
  char serialNumber[256] = {};
  char devicePath[256] = {};
};
static_assert(sizeof(DeviceData) == 3 * 4 + 4 * 256, "three 32-bit numbers and four 256-character texts");
