/*
 * Simulates the LED boards in memory and keeps a record of how they were used. A caller takes the
 * export table, finds a function by ordinal and calls it; that function first notes its ordinal,
 * then answers for the board it was given. The hooks at the end set the board count and read or
 * clear the records. One mutex guards all this shared state, and since it is not recursive, no
 * function may call Note or Exists while holding it.
 */
#include "VovEzada.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "windows.h"

namespace {

std::mutex lock;
int boardCount = 2;
std::map<int, std::vector<uint16_t>> words;
int shutdowns = 0;
std::vector<int> calls;

void Note(int ordinal) {
  std::lock_guard<std::mutex> hold(lock);
  calls.push_back(ordinal);
}

bool Exists(int board) {
  std::lock_guard<std::mutex> hold(lock);
  // With two boards the valid numbers are 0 and 1.
  return board >= 0 && board < boardCount;
}

int Init() {
  Note(1);
  std::lock_guard<std::mutex> hold(lock);
  return boardCount;
}

void Shutdown() {
  Note(2);
  std::lock_guard<std::mutex> hold(lock);
  ++shutdowns;
}

void SetLeds(int board, unsigned short state) {
  Note(3);
  // Exists locks the same mutex, so it must run before the lock below. A word for an unknown board
  // is dropped, though its call stays recorded.
  if (!Exists(board)) return;
  std::lock_guard<std::mutex> hold(lock);
  words[board].push_back(state);
}

int VendorId(int board) {
  Note(4);
  return Exists(board) ? 0x16C0 : 0;
}
int ProductId(int board) {
  Note(5);
  // Each board gets its own number: board 1 gives 0x05E0.
  return Exists(board) ? 0x05DF + board : 0;
}
int Version(int board) {
  Note(6);
  return Exists(board) ? 0x0100 + board : 0;
}

void Text(int ordinal, int board, char* buffer, const char* format) {
  Note(ordinal);
  if (!buffer) return;
  if (!Exists(board)) {
    buffer[0] = '\0';
    return;
  }
  // The buffer must have room for 256 bytes. A format without a conversion ignores the board
  // number; the serial number's format turns board 1 into "VE-1600-0001".
  std::snprintf(buffer, 256, format, board);
}
void VendorName(int board, char* buffer) { Text(7, board, buffer, "VovEzada Lighting"); }
void ProductName(int board, char* buffer) { Text(8, board, buffer, "LED Board 16 rev %d"); }
void SerialNumber(int board, char* buffer) { Text(9, board, buffer, "VE-1600-%04d"); }
void DevicePath(int board, char* buffer) { Text(10, board, buffer, "\\\\?\\hid#vid_16c0&pid_05df#board%d"); }

FARPROC Proc(void* f) { return reinterpret_cast<FARPROC>(reinterpret_cast<uintptr_t>(f)); }

// The names are null, so only the ordinal identifies an entry. It must match the number the
// function notes, and callers must cast back to the exact signature, which FARPROC does not carry.
const Win32Export kExports[] = {
    {nullptr, 1, Proc(reinterpret_cast<void*>(&Init))},         {nullptr, 2, Proc(reinterpret_cast<void*>(&Shutdown))},
    {nullptr, 3, Proc(reinterpret_cast<void*>(&SetLeds))},      {nullptr, 4, Proc(reinterpret_cast<void*>(&VendorId))},
    {nullptr, 5, Proc(reinterpret_cast<void*>(&ProductId))},    {nullptr, 6, Proc(reinterpret_cast<void*>(&Version))},
    {nullptr, 7, Proc(reinterpret_cast<void*>(&VendorName))},   {nullptr, 8, Proc(reinterpret_cast<void*>(&ProductName))},
    {nullptr, 9, Proc(reinterpret_cast<void*>(&SerialNumber))}, {nullptr, 10, Proc(reinterpret_cast<void*>(&DevicePath))},
};

}  // namespace

extern "C" VOVEZADA_API const Win32Export* Win32ModuleExports(size_t* count) {
  *count = sizeof(kExports) / sizeof(kExports[0]);
  return kExports;
}

void VovEzadaSetBoardCount(int boards) {
  std::lock_guard<std::mutex> hold(lock);
  boardCount = boards;
}

std::vector<uint16_t> VovEzadaStateWords(int board) {
  std::lock_guard<std::mutex> hold(lock);
  auto found = words.find(board);
  // Returns a copy, which stays valid after the lock is released; a board that was sent nothing
  // gives an empty list.
  return found == words.end() ? std::vector<uint16_t>() : found->second;
}

int VovEzadaShutdowns() {
  std::lock_guard<std::mutex> hold(lock);
  return shutdowns;
}

std::vector<int> VovEzadaCalls() {
  std::lock_guard<std::mutex> hold(lock);
  return calls;
}

void VovEzadaReset() {
  std::lock_guard<std::mutex> hold(lock);
  // The board count is not a record and keeps its value.
  words.clear();
  shutdowns = 0;
  calls.clear();
}
