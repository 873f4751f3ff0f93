#pragma once

// The pattern of an autotile cell from its 3 x 3 block, marks in rows (up-left, up, up-right, left,
// centre, right, down-left, down, down-right; true where the neighbour is the same autotile): four
// decimal digits, top-left x 1000 + top-right x 100 + bottom-left x 10 + bottom-right. Each quarter
// gives 0 (neither neighbour), 1 (the vertical one), 2 (the horizontal one), 3 (both but not the
// corner) or 4 (all three).
int AutotilePattern(const bool marks[9]);
