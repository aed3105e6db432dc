// Windows wide texts are UTF-16; wchar_t here is 32-bit. These convert at byte boundaries.
#pragma once
#include <string>

std::u16string WideToUtf16(const std::wstring& text);
std::wstring Utf16ToWide(const std::u16string& text);
