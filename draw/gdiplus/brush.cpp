/*
 * Puts a brush's colour on a path: fill and strokeWith both go through paint, which asks the
 * derived class for a pattern, replays the path into the context and then fills or strokes it.
 */
#include "draw/gdiplus/brush.h"

namespace Gdiplus {

void Brush::fill(cairo_t* context, const cairo_path_t* path) const {
    paint(context, path, false);
}

void Brush::strokeWith(cairo_t* context, const cairo_path_t* path) const {
    paint(context, path, true);
}

void Brush::paint(cairo_t* context, const cairo_path_t* path, bool stroke) const {
    if (context == nullptr || path == nullptr || path->num_data <= 0) return;
    cairo_pattern_t* pattern = createPattern();
    if (pattern == nullptr) return;
    // Setting a failed pattern as source would put the context itself into a lasting error, so
    // such a pattern is just destroyed.
    if (cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS) {
        cairo_save(context);
        cairo_new_path(context);
        cairo_append_path(context, path);
        cairo_set_source(context, pattern);
        if (stroke) {
            cairo_stroke(context);
        } else {
            cairo_set_fill_rule(context, CAIRO_FILL_RULE_WINDING);
            cairo_fill(context);
        }
        cairo_restore(context);
    }
    cairo_pattern_destroy(pattern);
}

}  // namespace Gdiplus
