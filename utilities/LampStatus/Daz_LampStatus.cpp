/*
 * Drives the LED boards through vendor library functions found by ordinal, and keeps one 16-bit
 * word of LED states for each board. Initialize loads the library and sizes the states; before
 * that, and after ShutDown, the board count is 0 and Valid refuses every request. Setting an LED
 * changes the kept word and sends it whole, while reading one uses the kept word alone.
 */
#include "Daz_LampStatus.h"

#include <cstring>

namespace {
const char kVendorLibrary[] = "VovEzada.dll";

typedef int (*InitFunction)();
typedef void (*ShutdownFunction)();
typedef void (*SetLedsFunction)(int board, unsigned short state);
typedef int (*NumberFunction)(int board);
typedef void (*TextFunction)(int board, char* buffer);

// A null address stays null through the cast, so callers can test the typed pointer.
template <class F>
F As(FARPROC p) {
  return reinterpret_cast<F>(reinterpret_cast<uintptr_t>(p));
}
}  // namespace

Daz_LampStatus::Daz_LampStatus() {
  SetChannelName("LampStatus");
  SetChildCreationCount(0);
}

Daz_LampStatus::~Daz_LampStatus() { ShutDown(); }

void Daz_LampStatus::DoDependencyInit(R3o_List* list) { AddDLLDepend(kVendorLibrary, list); }

FARPROC Daz_LampStatus::Ordinal(int ordinal) const {
  return _library ? GetProcAddress(_library, MAKEINTRESOURCEA(ordinal)) : nullptr;
}

void Daz_LampStatus::Initialize() {
  if (_initialized) return;
  _library = LoadLibraryA(kVendorLibrary);
  auto init = As<InitFunction>(Ordinal(1));
  _deviceCount = init ? init() : 0;
  // A negative count would turn into a huge size in the cast below.
  if (_deviceCount < 0) _deviceCount = 0;
  _ledStates.assign(static_cast<size_t>(_deviceCount), std::bitset<16>());
  _initialized = true;
}

// The library is freed last because the functions called before it live there. The flag makes a
// second call do nothing, as when the destructor follows an explicit shutdown.
void Daz_LampStatus::ShutDown() {
  if (!_initialized) return;
  if (auto setLeds = As<SetLedsFunction>(Ordinal(3)))
    for (int board = 0; board < _deviceCount; ++board) setLeds(board, 0);
  if (auto shutdown = As<ShutdownFunction>(Ordinal(2))) shutdown();
  if (_library) FreeLibrary(_library);
  _library = nullptr;
  _deviceCount = 0;
  _ledStates.clear();
  _initialized = false;
}

int Daz_LampStatus::GetDeviceCount() { return _deviceCount; }

bool Daz_LampStatus::Valid(int device, unsigned led) const {
  return _initialized && device >= 0 && device < _deviceCount && led < 16;
}

bool Daz_LampStatus::SetLedState(int device, unsigned led, bool on) {
  auto setLeds = As<SetLedsFunction>(Ordinal(3));
  // Both checks come before the kept word changes, so it never records a change that was not sent.
  if (!Valid(device, led) || !setLeds) return false;
  std::bitset<16>& state = _ledStates[static_cast<size_t>(device)];
  state.set(led, on);
  setLeds(device, static_cast<unsigned short>(state.to_ulong()));
  return true;
}

bool Daz_LampStatus::GetLedState(int device, unsigned led) {
  // Valid must come first: it keeps the index inside the vector and the bit below 16.
  return Valid(device, led) && _ledStates[static_cast<size_t>(device)].test(led);
}

bool Daz_LampStatus::GetDeviceData(int device, DeviceData& data) {
  // LED 0 is in range on any board, so this tests only the board number.
  if (!Valid(device, 0)) return false;
  auto number = [&](int ordinal) {
    auto f = As<NumberFunction>(Ordinal(ordinal));
    // A function the library does not export gives 0 here and an empty text below; the call as a
    // whole still succeeds.
    return f ? f(device) : 0;
  };
  auto text = [&](int ordinal, char* field) {
    // The library writes at most 255 characters; the field is terminated whatever it does.
    char buffer[256] = {};
    if (auto f = As<TextFunction>(Ordinal(ordinal))) f(device, buffer);
    buffer[255] = '\0';
    std::memcpy(field, buffer, sizeof(buffer));
  };
  data.vendorId = number(4);
  data.productId = number(5);
  data.versionNumber = number(6);
  text(7, data.vendorName);
  text(8, data.productName);
  text(9, data.serialNumber);
  text(10, data.devicePath);
  return true;
}

CHANNEL_PLUGIN_ENTRY_EX(Daz_LampStatus, "LampStatus", Daz_LampStatus::TypeGuid(), Daz_LampStatus::TypeGuid(), 7, 1)
