// The programs' own code run inside the test process: a menu session with its answers typed
// from a string, or one command of keelwright, in a folder of the test's. No program starts,
// so a sweep over thousands of damaged files takes seconds; the sweeps run a sample of the
// same cases through the real programs as well (run.h).
//
// A run that has not ended after timeoutSeconds ends the test process with a message that
// names the case: a hang cannot be stopped from inside. A crash names the case too, where no
// sanitizer has taken the signal first.
#pragma once

#include "support/run.h"

#include <string>
#include <vector>

namespace kwtest {

// The menu of program in dir, as RunProgram runs it; the result's status is the status the
// program would end with.
RunResult RunMenuInProcess(Program program, const TempDir& dir, const std::string& input,
                           const std::string& label, int timeoutSeconds = 30);

// keelwright's command line in dir, as RunCommand runs it, with nothing on standard input.
RunResult RunCommandInProcess(const TempDir& dir, const std::vector<std::string>& args,
                              const std::string& label, int timeoutSeconds = 30);

} // namespace kwtest
