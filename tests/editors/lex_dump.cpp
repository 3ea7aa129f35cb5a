// vesk-lex-dump FILE...: the lexer's tokens of each file, for the editor
// grammar tests, which check the grammar against the real lexer rather than
// against a second copy of its rules.
//
// Output, per file: "file PATH" then one line per token, "KIND START END"
// with byte offsets, end exclusive.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "syntax/lexer.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::cerr << "vesk-lex-dump: cannot read " << argv[i] << "\n";
            return 2;
        }
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::cout << "file " << argv[i] << "\n";
        for (const vesk::syntax::LexedToken& token : vesk::syntax::lex(text).tokens) {
            std::cout << vesk::syntax::kind_name(token.kind) << ' ' << token.range.start << ' ' << token.range.end
                      << '\n';
        }
    }
    return 0;
}
