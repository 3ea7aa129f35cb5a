/*
 * Turns the command-line words after the program name into a `CommandLine`: the action, a
 * usage-error message, the check roots and the output format. A first word of "check" hands every
 * word to `parse_check_arguments`, which scans from the second word on. Any other first word is
 * accepted only when it is the sole word. `usage_text` and `version_text` build the help and
 * version strings.
 */
#include "lsp/cli.h"

#include "lsp/server.h"

namespace vesk::lsp {

namespace {

// The aggregate leaves `format` at its default, text; paths stay empty.
CommandLine usage_error(std::string message) { return {CommandLine::Action::usage_error, std::move(message), {}}; }

// `check [--format FORMAT] [--] [PATH...]`; `--format=FORMAT` too. After
// `--` every argument is a path, so a path that starts with '-' can also be
// written ./-name.
CommandLine parse_check_arguments(const std::vector<std::string_view>& args) {
    // Help counts only as the sole word after `check`; with anything else beside it, "--help"
    // falls through to the unknown-option error below.
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) return {CommandLine::Action::help, {}, {}};
    CommandLine command{CommandLine::Action::check, {}, {}};
    bool format_given = false;
    bool options_ended = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-" starts with '-', so it is rejected as an unknown option rather than taken as
        // a path, unless it follows `--`.
        if (options_ended || !arg.starts_with("-")) {
            command.paths.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        std::optional<std::string_view> value;
        if (arg == "--format") {
            // `check --format` at the end is an error; otherwise `++i` consumes the value, so the
            // loop never sees "json" in `--format json` as a path.
            if (i + 1 == args.size()) return usage_error("--format needs a value: text, json or sarif");
            value = args[++i];
        } else if (arg.starts_with("--format=")) {
            // Nine characters is the length of "--format="; a bare "--format=" leaves an empty
            // value, which the format lookup rejects.
            value = arg.substr(9);
        } else {
            return usage_error("unknown option '" + std::string(arg) + "' for check");
        }
        // Checked before the value is parsed, so `--format json --format bogus` reports the
        // repeat, not the unknown format.
        if (format_given) return usage_error("--format given twice");
        const auto format = parse_check_format(*value);
        if (!format) return usage_error("unknown format '" + std::string(*value) + "' (text, json or sarif)");
        command.format = *format;
        format_given = true;
    }
    return command;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string_view>& args) {
    // With no words the default `CommandLine` is returned, whose action is serve.
    if (args.empty()) return {};
    const std::string_view first = args.front();
    if (first == "check") return parse_check_arguments(args);
    // Editors' client libraries add the transport they picked; stdio is the
    // only one, so `--stdio` is the same as no argument.
    if (args.size() == 1 && first == "--stdio") return {CommandLine::Action::serve, {}, {}};
    if (args.size() == 1 && (first == "--version" || first == "-V")) return {CommandLine::Action::version, {}, {}};
    if (args.size() == 1 && (first == "--help" || first == "-h")) return {CommandLine::Action::help, {}, {}};
    // Reaching here with one of these flags means there are at least two words, so `args[1]`
    // exists; `--version x` reports 'x'.
    if (first == "--version" || first == "-V" || first == "--help" || first == "-h") {
        return {CommandLine::Action::usage_error, "unexpected argument '" + std::string(args[1]) + "'", {}};
    }
    // This also covers `--stdio` with more words after it, reported by its first word.
    return {CommandLine::Action::usage_error, "unknown argument '" + std::string(first) + "'", {}};
}

std::string usage_text() {
    return "Usage: vesk-lsp [--stdio]\n"
           "       vesk-lsp check [--format text|json|sarif] [--] [PATH...]\n"
           "       vesk-lsp --version | --help\n"
           "\n"
           "Language server for Vesk. Without arguments (or with --stdio, which editors'\n"
           "client libraries add) it speaks the Language Server Protocol on standard\n"
           "input and standard output; editors start it this way.\n"
           "\n"
           "check analyses the .vesk files under each PATH (default: the current\n"
           "directory) as one project, honouring each PATH's .veskignore, prints every\n"
           "diagnostic as path:line:column: severity: message [code] and a summary.\n"
           "Line and column are 1-based; columns count Unicode characters.\n"
           "  --format text   those lines and the summary (the default)\n"
           "  --format json   one JSON array, one object per diagnostic and line:\n"
           "                  path, line, column, end {line, column} (exclusive),\n"
           "                  severity, code, message\n"
           "  --format sarif  a SARIF 2.1.0 log, for code-scanning services\n"
           "  --              every later argument is a PATH, even one starting with -\n"
           "A file or directory it cannot analyse (unreadable, not UTF-8, a path too\n"
           "long for the system) is named on standard error with the reason:\n"
           "  vesk-lsp check: skipped 'path': reason\n"
           "In text lines and on standard error, control characters in paths are escaped\n"
           "(\\n, \\t, \\xNN) to keep one line per record; json and sarif print no summary.\n"
           "Exit status, in every format: 0 no errors, 1 errors found, 2 bad usage, an\n"
           "unreadable PATH, or a skipped file or directory (also when errors were found).\n"
           "\n"
           "Options:\n"
           "  -V, --version  print the version and exit\n"
           "  -h, --help     print this help and exit\n"
           "\n"
           "Environment:\n"
           "  VESK_LSP_TRACE  when set (and not empty, 0 or false), timing lines are\n"
           "                  sent to the editor's log\n"
           "\n"
           "Editors (VS Code, Neovim, Helix): see docs/editors.md in the source tree.\n";
}

// Name and version joined by one space, ending in a line feed.
std::string version_text() { return std::string(kServerName) + " " + std::string(kServerVersion) + "\n"; }

}  // namespace vesk::lsp
