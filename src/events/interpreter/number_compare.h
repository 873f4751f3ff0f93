#pragma once

#include <cstdint>

// The comparison operators of conditions, by their stored number: 0 >, 1 >=, 2 ==, 3 <=, 4 <, 5 !=,
// 6 "all bits of right are set in left". Any other number never holds. Shared by the general
// condition command and the fast compare codes, which must agree.
inline bool CompareNumbers(int op, int32_t left, int32_t right) {
  switch (op) {
    case 0: return left > right;
    case 1: return left >= right;
    case 2: return left == right;
    case 3: return left <= right;
    case 4: return left < right;
    case 5: return left != right;
    case 6: return (left & right) == right;
    default: return false;
  }
}
