#pragma once

// The whole drawing surface in one include.
#include "draw/gdiplus/brush.h"
#include "draw/gdiplus/color.h"
#include "draw/gdiplus/font.h"
#include "draw/gdiplus/font_family.h"
#include "draw/gdiplus/graphics.h"
#include "draw/gdiplus/graphics_path.h"
#include "draw/gdiplus/linear_gradient_brush.h"
#include "draw/gdiplus/path_gradient_brush.h"
#include "draw/gdiplus/pen.h"
#include "draw/gdiplus/point_f.h"
#include "draw/gdiplus/rect_f.h"
#include "draw/gdiplus/solid_brush.h"
#include "draw/gdiplus/string_format.h"
#include "draw/gdiplus/veyra_text.h"
