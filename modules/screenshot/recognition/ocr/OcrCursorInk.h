#pragma once

#include <opencv2/core.hpp>

// A terminal's cursor in a line's crop, taken out before the line is read: the model reads a box
// after the text as "[" or "I", a hollow one as "0" or "□", a bar as "l" and an underline as "_".
// Each shape is drawn crisp in one colour, a cell high (a block or a hollow box, narrower than
// high) or a cell wide (an underline under the baseline), or a bar at a cell's left as high as
// the cell; a bar or an underline counts only after the last letter, where a "|" or an "_" of
// text stands half a cell off the letter before it or over letters. A solid box over a letter
// shows the letter inverted: the box is inverted back, so the letter is read, not lost; a box, a
// bar or an underline with nothing in it is painted over with the ground.
void ocrLeaveOutCursorInk(cv::Mat& crop);
