#pragma once

#include <span>
#include <vector>

#include "draw/gdiplus/graphics_path.h"
#include "draw/gdiplus/point_f.h"
#include "shell/protocol/spectrum_packet.h"

namespace veyra::kest {

// The top edge of the gain-reduction area in design units: one point per
// displayed bin from 50 Hz to 20 kHz at the largest reduction over the
// channels, held between the 0 dB line and the graph bottom, and led in from
// the left edge of the plot. Bins that land on the x of the point before
// them merge into it, keeping the deeper reduction.
void reductionOutline(const SpectrumPacket& displayed, std::vector<Gdiplus::PointF>& out);

// The area below the outline: a monotone cubic through the points (it never
// overshoots between bins), closed along the graph bottom. Needs two points;
// fewer leave the path empty.
void reductionAreaPath(std::span<const Gdiplus::PointF> outline, Gdiplus::GraphicsPath& path);

}  // namespace veyra::kest
