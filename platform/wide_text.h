// UTF-8 and the UTF-16 of the Windows API (for the Windows sources of this folder only).
#pragma once

#include <string>
#include <string_view>

namespace qitong::platform {

// UTF-8 to UTF-16 and back with MultiByteToWideChar; "/" becomes "\\" when `backslashes`.
std::wstring WideOf(std::string_view utf8, bool backslashes = false);
// UTF-16 to UTF-8; "\\" becomes "/" when `slashes`.
std::string Utf8OfWide(std::wstring_view wide, bool slashes = false);

}  // namespace qitong::platform
