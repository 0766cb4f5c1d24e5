#pragma once
// Whether an address is a web page's: http or https, in any case (schemes are case-insensitive).
#include <string>
#include <string_view>

bool isWebAddress(std::string_view uri);
// The address's scheme in lower case, or empty when it has none.
std::string schemeOf(const std::string& uri);
