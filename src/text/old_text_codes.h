#pragma once

#include <string>

// Rewrites the escapes of old saves (0x01 followed directly by the op, no length byte) into the
// current form by inserting each op's length byte. A text without 0x01 comes back unchanged.
std::string ConvertOldTextCodes(std::string text);
