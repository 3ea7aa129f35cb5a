#include "lsp/cli.h"

#include "lsp/server.h"

namespace vesk::lsp {

CommandLine parse_command_line(const std::vector<std::string_view>& args) {
    if (args.empty()) return {};
    const std::string_view first = args.front();
    if (first == "check") {
        CommandLine command{CommandLine::Action::check, {}, {}};
        for (std::size_t i = 1; i < args.size(); ++i) {
            // Options are not taken here; a path that starts with '-' can be written ./-name.
            if (args.size() == 2 && (args[i] == "--help" || args[i] == "-h")) {
                return {CommandLine::Action::help, {}, {}};
            }
            if (args[i].starts_with("-")) {
                return {CommandLine::Action::usage_error, "unknown option '" + std::string(args[i]) + "' for check", {}};
            }
            command.paths.emplace_back(args[i]);
        }
        return command;
    }
    // Editors' client libraries add the transport they picked; stdio is the
    // only one, so `--stdio` is the same as no argument.
    if (args.size() == 1 && first == "--stdio") return {CommandLine::Action::serve, {}, {}};
    if (args.size() == 1 && (first == "--version" || first == "-V")) return {CommandLine::Action::version, {}, {}};
    if (args.size() == 1 && (first == "--help" || first == "-h")) return {CommandLine::Action::help, {}, {}};
    if (first == "--version" || first == "-V" || first == "--help" || first == "-h") {
        return {CommandLine::Action::usage_error, "unexpected argument '" + std::string(args[1]) + "'", {}};
    }
    return {CommandLine::Action::usage_error, "unknown argument '" + std::string(first) + "'", {}};
}

std::string usage_text() {
    return "Usage: vesk-lsp [--stdio | --version | --help]\n"
           "       vesk-lsp check [PATH...]\n"
           "\n"
           "Language server for Vesk. Without arguments it speaks the Language Server\n"
           "Protocol on standard input and standard output; editors start it this way.\n"
           "\n"
           "check analyses the .vesk files under each PATH (default: the current\n"
           "directory) as one project, honouring each PATH's .veskignore, prints every\n"
           "diagnostic as path:line:column: severity: message [code] and a summary.\n"
           "A file or directory it cannot analyse (unreadable, not UTF-8, a path too\n"
           "long for the system) is named on standard error with the reason:\n"
           "  vesk-lsp check: skipped 'path': reason\n"
           "Control characters in paths are escaped (\\n, \\t, \\xNN) to keep one line\n"
           "per record. Exit status: 0 no errors, 1 errors found, 2 bad usage, an\n"
           "unreadable PATH, or a skipped file or directory (also when errors were found).\n"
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
