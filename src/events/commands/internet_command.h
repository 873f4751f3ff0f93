#pragma once

#include <string>

// Installs the delivery of received texts into string variables and the request's frame poll.
void InternetCommandsInstall();

// Opens a web page for the commands that show one; the desktop's browser by default (nothing is
// opened headless). Tests put a recorder here.
extern bool (*internetUrlOpener)(const std::string& url);
