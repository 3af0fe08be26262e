// The page drawing of the list screen, apart from its key loop, so that a
// benchmark can time one redraw. Only the list screen and its benchmark use it.
#pragma once

namespace quorvix {

struct Run;

// Draws the 17 rows from run.list.topIndex on both sides.
void DrawUserPage(Run& run);

}  // namespace quorvix
