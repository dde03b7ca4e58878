// process.h - starting other programs with an argument vector; no shell takes part.
#pragma once

#include <vector>

#include "platform/paths.h"
#include "rtl/types.h"

using TProcessId = int;

// Starts AProgram with AArguments (after the program name). A name with a separator resolves through the
// path layer with AAccess; a bare name is looked for in the program folder, and with paAny then in $PATH.
// A name ending in ".exe" that is not found is tried without the extension. The child gets this process's
// environment. Returns the child's id, or -1 with AError set.
TProcessId StartProcess(const String& AProgram, const std::vector<String>& AArguments,
                        TPathAccess AAccess = paDefault, String* AError = nullptr);

// Waits for the child to end: its exit code, 128 + the signal number when a signal ended it, -1 on failure.
int WaitForProcess(TProcessId AProcess);
