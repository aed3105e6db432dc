// Stand-in for the LED board vendor's library "VovEzada.dll", called by ordinal through
// LoadLibrary and GetProcAddress, over simulated boards, with hooks for tests. Ordinals:
//  1 int Init(): the number of boards     2 void Shutdown()
//  3 void SetLeds(int board, unsigned short state)
//  4 int VendorId(int board)   5 int ProductId(int board)   6 int Version(int board)
//  7..10 void Text(int board, char* buffer): vendor name, product name, serial number, path;
//  at most 255 characters and a terminator (the callers' fields hold 256).
#pragma once
#include <cstdint>
#include <vector>

#define VOVEZADA_API __attribute__((visibility("default")))

namespace vovezada {
typedef int (*InitFunction)();
typedef void (*ShutdownFunction)();
typedef void (*SetLedsFunction)(int board, unsigned short state);
typedef int (*NumberFunction)(int board);
typedef void (*TextFunction)(int board, char* buffer);
}  // namespace vovezada

// Test hooks. The board count Init reports (2 at first); every state word sent to a board;
// how often Shutdown was called; every ordinal called, in order. Reset forgets the records.
VOVEZADA_API void VovEzadaSetBoardCount(int boards);
VOVEZADA_API std::vector<uint16_t> VovEzadaStateWords(int board);
VOVEZADA_API int VovEzadaShutdowns();
VOVEZADA_API std::vector<int> VovEzadaCalls();
VOVEZADA_API void VovEzadaReset();
