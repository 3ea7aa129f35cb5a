// vesk-lsp: the language server entry point.
int main() { return 0; }
