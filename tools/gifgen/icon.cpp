#include "icon.h"

#include "transfer_colours.h"
#include "transfer_scene.h"

#include <algorithm>

namespace tarnis::gifgen {

using namespace transfer_colours;

namespace {
// The icon is laid out on a 64 x 64 grid and scaled from there.
constexpr double kGrid = 64;
const Rgb kArrow = rgb(0x2fa84f);
const Rgb kArrowEdge = rgb(0x1b6b30);
} // namespace

Canvas drawIcon(int size) {
    const double scale = size / kGrid;
    const auto at = [scale](double x, double y) { return Vec2{x * scale, y * scale}; };
    // Widths in pixels: scaled with the icon, but never thinner than the screen can show.
    const auto width = [scale](double onGrid, double least) {
        return std::max(onGrid * scale, least);
    };

    Canvas canvas(size, size, kWhite, 0.0);
    drawGlobe(canvas, at(25, 24), 21 * scale);
    const std::vector<Vec2> arrow = {at(44, 28), at(52, 28), at(52, 42), at(59, 42),
                                     at(48, 56), at(37, 42), at(44, 42)};
    std::vector<Vec2> ring = arrow;
    ring.push_back(arrow.front());
    canvas.fill(stroke(ring, width(2.6, 0.9)), kWhite);
    canvas.fill(polygon(arrow), kArrow);
    canvas.fill(stroke(ring, width(0.8, 0.45)), kArrowEdge);
    return canvas;
}

} // namespace tarnis::gifgen
