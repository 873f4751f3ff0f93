#pragma once

// System values and system strings (9,000,000 + n and 9,900,000 + n) live in system_values.h.
#include "events/store/system_values.h"
