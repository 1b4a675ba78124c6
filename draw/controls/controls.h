#pragma once

#include "draw/controls/color_role.h"
#include "draw/controls/colors.h"
#include "draw/controls/draw_button.h"
#include "draw/controls/draw_knob.h"
#include "draw/controls/draw_text.h"
