// content_files.h - which file names content may name: the files that races, object collections,
// property files and state-machine references name are read only when the name resolves inside
// the program folder (on disk or in its archives). Other names are refused with a debug-log line.
#pragma once

#include "rtl/types.h"

// True when the name resolves inside the program folder; otherwise logs
// "<AWhat>: the file name \"<name>\" is refused - <reason>" and answers false.
bool XContentFileAllowed(const String& AFileName, const char* AWhat);
