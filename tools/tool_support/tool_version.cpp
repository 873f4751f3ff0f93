/*
 * Returns the version text that the build defines as PYREL_VERSION.
 */
#include "tool_support/tool_version.h"

const char* ToolVersion() { return PYREL_VERSION; }
