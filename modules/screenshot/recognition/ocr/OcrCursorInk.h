#pragma once

#include <opencv2/core.hpp>

// A terminal's cursor in a line's crop, taken out before the line is read: the model reads a box
// after the text as "[" or "I", a hollow one as "0" or "□", a bar as "l" and an underline as "_".
// Each shape is drawn crisp in the text's full colour: a box a cell high and narrower than high,
// a bar at a cell's left from the cell's top to past the baseline, an underline a cell wide under
// the baseline. A bar or an underline counts only right after the last letter, where a "|" of
// text stands half a cell off the letter before it. A solid box over a letter shows the letter
// inverted: the box is inverted back, so the letter is read, not lost; a hollow box, a bar or an
// underline is painted over with the ground.
void ocrLeaveOutCursorInk(cv::Mat& crop);
