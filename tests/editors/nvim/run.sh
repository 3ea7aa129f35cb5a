#!/usr/bin/env bash
# Headless Neovim with the editors/nvim set-up against a built vesk-lsp:
#   tests/editors/nvim/run.sh path/to/vesk-lsp
# Skips (status 0, with a message) only when nvim is not installed; the
# Makefile's setup installs Debian's neovim.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
bin=$(realpath "${1:?usage: run.sh VESK_LSP_BIN}")

if ! command -v nvim >/dev/null; then
  echo "SKIP nvim test: nvim is not installed (make deps installs Debian's neovim)"
  exit 0
fi

project=$(mktemp -d "${TMPDIR:-/tmp}/vesk-nvim-XXXXXX")
home=$(mktemp -d "${TMPDIR:-/tmp}/vesk-nvim-home-XXXXXX")
trap 'rm -rf "$project" "$home"' EXIT
project=$(realpath "$project")
: > "$project/.veskignore"
cat > "$project/a.vesk" <<'VESK'
module p.a

struct Money {
    amount: int64;
}
VESK
cat > "$project/b.vesk" <<'VESK'
module p.b

import p.a (Money)

struct Order {
    total: Money;
    bad: Nope;
}
VESK

echo "$(nvim --version | head -1) against $bin"
# A home of its own: no user configuration, shada or plugins get in.
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_STATE_HOME=$home/.local/state \
VESK_LSP_BIN=$bin VESK_NVIM_PROJECT=$project VESK_NVIM_RUNTIME=$repo/editors/nvim \
  timeout 120 nvim --headless -i NONE -n -u "$here/check.lua"
