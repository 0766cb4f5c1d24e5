#pragma once
// Whether an address is a web page's: http or https, in any case (schemes are case-insensitive).
#include <string_view>

bool isWebAddress(std::string_view uri);
