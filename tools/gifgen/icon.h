#pragma once

#include "canvas.h"

#include <array>

namespace tarnis::gifgen {

// The sizes of the program icon: the desktop's icon theme asks for each of them.
inline constexpr std::array<int, 8> kIconSizes = {16, 22, 24, 32, 48, 64, 128, 256};

// The program icon, `size` x `size` on a transparent background: the globe with a green
// arrow pointing down into the open folder. Each size is drawn afresh at its own resolution,
// with outlines kept at least about a pixel wide, so small icons stay crisp.
Canvas drawIcon(int size);

} // namespace tarnis::gifgen
