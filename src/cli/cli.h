// The command line of keelwright: export, import, create, info, check and help, a thin
// front over the job bodies and the file findings. keelwright without arguments is the
// menu; with arguments it runs one command and ends.
#pragma once

#include "modfile/modfile.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kw::cli {

// Exit statuses.
constexpr int kDone = 0;
constexpr int kFailed = 1; // the job failed, or check found problems
constexpr int kUsage = 2;

// Runs one command. args are the program's arguments after its name, in UTF-8. Nothing is
// read from standard input: a job that would ask a question ends as failed.
int Run(const std::vector<std::string>& args);

} // namespace kw::cli
