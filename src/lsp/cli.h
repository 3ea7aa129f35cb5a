#pragma once
// Command-line handling of the `vesk-lsp` executable.
#include <string>
#include <string_view>
#include <vector>

#include "lsp/check.h"

namespace vesk::lsp {

struct CommandLine {
    enum class Action { serve, version, help, check, usage_error };
    Action action = Action::serve;
    std::string error;               // for usage_error: what was wrong
    std::vector<std::string> paths;  // for check: the roots (none: the current directory)
    CheckFormat format = CheckFormat::text;  // for check: what it prints
};

// No argument serves the protocol on stdin/stdout. New subcommands are one
// more branch here and one more Action.
CommandLine parse_command_line(const std::vector<std::string_view>& args);

std::string usage_text();
std::string version_text();

}  // namespace vesk::lsp
