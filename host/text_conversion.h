#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::host {

// Longest argument converted, in UTF-16 units; a longer one is cut there.
inline constexpr std::size_t maxArgumentUnits = 32767;

// Strict UTF-16 to UTF-8: the text cut at maxArgumentUnits, then converted whole; a text with
// an unpaired surrogate (one left by the cut included) gives the empty text.
std::string toUtf8(std::u16string_view text);

// Logical pixels to a monitor's physical pixels (96 DPI is 1:1), truncated toward zero.
int toPhysical(int logical, unsigned dpi);

}  // namespace qv::host
