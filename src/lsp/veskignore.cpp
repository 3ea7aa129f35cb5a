#include "lsp/veskignore.h"

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "lsp/utf8.h"

namespace vesk::lsp {

std::size_t count_veskignore_rules(const std::filesystem::path& root) {
    std::ifstream in(root / ".veskignore", std::ios::binary);
    if (!in) return 0;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    if (!is_valid_utf8(text)) return 0;

    std::size_t rules = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);
        line = trim_unicode_whitespace(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.find_first_not_of('/') == std::string_view::npos) continue;
        ++rules;
    }
    return rules;
}

}  // namespace vesk::lsp
