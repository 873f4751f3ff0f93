#pragma once

// The version string every tool prints with --version.
const char* ToolVersion();
