// vesk-lsp: the language server entry point.
#include <iostream>
#include <string_view>
#include <vector>

#include "lsp/check.h"
#include "lsp/cli.h"
#include "lsp/server.h"

int main(int argc, char** argv) {
    using vesk::lsp::CommandLine;
    // Skips argv[0], the program name; the views point into argv, which outlives main.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const CommandLine command = vesk::lsp::parse_command_line(args);
    switch (command.action) {
    case CommandLine::Action::serve:
        return vesk::lsp::serve_stdio();
    case CommandLine::Action::version:
        std::cout << vesk::lsp::version_text();
        return 0;
    case CommandLine::Action::check:
        // run_check's return value becomes the process exit status.
        return vesk::lsp::run_check(command.paths, std::cout, std::cerr, /*end_process=*/true, command.format);
    case CommandLine::Action::help:
        std::cout << vesk::lsp::usage_text();
        return 0;
    case CommandLine::Action::usage_error:
        // Usage errors write the message and then the usage text to stderr, and exit with 2 rather
        // than 0.
        std::cerr << "vesk-lsp: " << command.error << "\n\n" << vesk::lsp::usage_text();
        return 2;
    }
    // Reached only when action holds a value outside the listed enumerators.
    return 2;
}
