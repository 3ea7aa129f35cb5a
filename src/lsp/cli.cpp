#include "lsp/cli.h"

#include "lsp/server.h"

namespace vesk::lsp {

CommandLine parse_command_line(const std::vector<std::string_view>& args) {
    if (args.empty()) return {};
    const std::string_view first = args.front();
    if (args.size() == 1 && (first == "--version" || first == "-V")) return {CommandLine::Action::version, {}};
    if (args.size() == 1 && (first == "--help" || first == "-h")) return {CommandLine::Action::help, {}};
    if (first == "--version" || first == "-V" || first == "--help" || first == "-h") {
        return {CommandLine::Action::usage_error, "unexpected argument '" + std::string(args[1]) + "'"};
    }
    return {CommandLine::Action::usage_error, "unknown argument '" + std::string(first) + "'"};
}

std::string usage_text() {
    return "Usage: vesk-lsp [--version | --help]\n"
           "\n"
           "Language server for Vesk. Without arguments it speaks the Language Server\n"
           "Protocol on standard input and standard output; editors start it this way.\n"
           "\n"
           "Options:\n"
           "  -V, --version  print the version and exit\n"
           "  -h, --help     print this help and exit\n"
           "\n"
           "Environment:\n"
           "  VESK_LSP_TRACE  when set (and not empty, 0 or false), timing lines are\n"
           "                  sent to the editor's log\n";
}

std::string version_text() { return std::string(kServerName) + " " + std::string(kServerVersion) + "\n"; }

}  // namespace vesk::lsp
