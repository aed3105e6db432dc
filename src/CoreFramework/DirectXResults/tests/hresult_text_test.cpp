// Result names: every known code by its header name, anything else as HRESULT_CODE(n), and
// each unit reading its own last result.
#include <gtest/gtest.h>
#include <string>
#include "HResultText.h"

// Checks HResultText by storing a code in lastD3DResult, which the function reads instead of
// taking the code as an argument, and comparing the string it appends to. TextFor does both steps
// for this unit. SecondUnitStore and SecondUnitText split them for the other unit, so a test can
// put work between its store and its read. A stored code stays until the next store in the same
// unit, so the store has to come first.
void SecondUnitStore(HRESULT hr);
std::string SecondUnitText();

namespace {
// Starts the text with the prefix, so the result shows whether the call kept it. The code is still
// in lastD3DResult on return.
std::string TextFor(HRESULT hr, const std::string& prefix = "") {
  lastD3DResult = hr;
  std::string text = prefix;
  HResultText(text);
  return text;
}
}  // namespace

TEST(HResultText, NamesEveryKnownCodeWithItsValue) {
  // Codes are spelled as numbers, so a header constant with a wrong value fails here: 0x88760000 +
  // 2156 is 0x8876086C.
  struct {
    uint32_t value;
    const char* name;
  } table[] = {
      {0x8000000Au, "E_PENDING"},
      {0x80004001u, "E_NOTIMPL"},
      {0x80004002u, "E_NOINTERFACE"},
      {0x80004003u, "E_POINTER"},
      {0x80004004u, "E_ABORT"},
      {0x80004005u, "E_FAIL"},
      {0x8000FFFFu, "E_UNEXPECTED"},
      {0x80070005u, "E_ACCESSDENIED"},
      {0x80070006u, "E_HANDLE"},
      {0x8007000Eu, "E_OUTOFMEMORY"},
      {0x80070057u, "E_INVALIDARG"},
      {0x88760000u + 380, "D3DERR_OUTOFVIDEOMEMORY"},
      {0x88760000u + 540, "D3DERR_WASSTILLDRAWING"},
      {0x88760000u + 2072, "D3DERR_WRONGTEXTUREFORMAT"},
      {0x88760000u + 2073, "D3DERR_UNSUPPORTEDCOLOROPERATION"},
      {0x88760000u + 2074, "D3DERR_UNSUPPORTEDCOLORARG"},
      {0x88760000u + 2075, "D3DERR_UNSUPPORTEDALPHAOPERATION"},
      {0x88760000u + 2076, "D3DERR_UNSUPPORTEDALPHAARG"},
      {0x88760000u + 2077, "D3DERR_TOOMANYOPERATIONS"},
      {0x88760000u + 2078, "D3DERR_CONFLICTINGTEXTUREFILTER"},
      {0x88760000u + 2079, "D3DERR_UNSUPPORTEDFACTORVALUE"},
      {0x88760000u + 2081, "D3DERR_CONFLICTINGRENDERSTATE"},
      {0x88760000u + 2082, "D3DERR_UNSUPPORTEDTEXTUREFILTER"},
      {0x88760000u + 2086, "D3DERR_CONFLICTINGTEXTUREPALETTE"},
      {0x88760000u + 2087, "D3DERR_DRIVERINTERNALERROR"},
      {0x88760000u + 2150, "D3DERR_NOTFOUND"},
      {0x88760000u + 2151, "D3DERR_MOREDATA"},
      {0x88760000u + 2152, "D3DERR_DEVICELOST"},
      {0x88760000u + 2153, "D3DERR_DEVICENOTRESET"},
      {0x88760000u + 2154, "D3DERR_NOTAVAILABLE"},
      {0x88760000u + 2155, "D3DERR_INVALIDDEVICE"},
      {0x88760000u + 2156, "D3DERR_INVALIDCALL"},
      {0x88760000u + 2157, "D3DERR_DRIVERINVALIDCALL"},
      {0x88760000u + 2900, "D3DXERR_CANNOTMODIFYINDEXBUFFER"},
      {0x88760000u + 2901, "D3DXERR_INVALIDMESH"},
      {0x88760000u + 2902, "D3DXERR_CANNOTATTRSORT"},
      {0x88760000u + 2903, "D3DXERR_SKINNINGNOTSUPPORTED"},
      {0x88760000u + 2904, "D3DXERR_TOOMANYINFLUENCES"},
      {0x88760000u + 2905, "D3DXERR_INVALIDDATA"},
      {0x88760000u + 2906, "D3DXERR_LOADEDMESHASNODATA"},
      {0x88760000u + 2907, "D3DXERR_DUPLICATENAMEDFRAGMENT"},
      {0x88760000u + 2908, "D3DXERR_CANNOTREMOVELASTITEM"},
      {0x08760000u + 2159, "D3DOK_NOAUTOGEN"},
  };
  // Counts rows only: adding or dropping one stops the build until the 43 is changed too.
  static_assert(sizeof(table) / sizeof(table[0]) == 43, "every named code");
  for (const auto& c : table) EXPECT_EQ(TextFor(HRESULT(c.value)), c.name) << std::hex << c.value;
  EXPECT_EQ(D3DERR_INVALIDCALL, HRESULT(0x8876086Cu));
  EXPECT_TRUE(FAILED(D3DERR_INVALIDCALL));
  // The top bit decides: 0x0876086F has it clear, so this named code is a success.
  EXPECT_TRUE(SUCCEEDED(D3DOK_NOAUTOGEN));
}

TEST(HResultText, OtherCodesGiveTheirLow16Bits) {
  EXPECT_EQ(TextFor(S_OK), "HRESULT_CODE(0)");
  EXPECT_EQ(TextFor(S_FALSE), "HRESULT_CODE(1)");
  // Masking with 0xFFFF drops the failure bit and the facility: 0x80070002 leaves 2.
  EXPECT_EQ(TextFor(HRESULT(0x80070002u)), "HRESULT_CODE(2)");  // file not found
  // The largest low half prints as 65535, not as a negative 16-bit number.
  EXPECT_EQ(TextFor(HRESULT(0x8876FFFFu)), "HRESULT_CODE(65535)");
}

TEST(HResultText, AppendsAfterTheTextAlreadyThere) {
  EXPECT_EQ(TextFor(D3DERR_INVALIDCALL, "D3DXCreateSphere failed: "), "D3DXCreateSphere failed: D3DERR_INVALIDCALL");
  EXPECT_EQ(TextFor(S_OK, "x"), "xHRESULT_CODE(0)");
}

TEST(HResultText, EachUnitReadsItsOwnLastResult) {
  lastD3DResult = E_OUTOFMEMORY;
  // Stored between this unit's store and read; a shared variable would make the text below
  // D3DERR_NOTAVAILABLE.
  SecondUnitStore(D3DERR_NOTAVAILABLE);
  std::string here;
  HResultText(here);
  EXPECT_EQ(here, "E_OUTOFMEMORY");
  EXPECT_EQ(SecondUnitText(), "second: D3DERR_NOTAVAILABLE");
  // The other direction: if shared, this store would turn the second text into HRESULT_CODE(0).
  lastD3DResult = S_OK;
  EXPECT_EQ(SecondUnitText(), "second: D3DERR_NOTAVAILABLE");
}
