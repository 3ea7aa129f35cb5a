#!/usr/bin/env python3
"""Writes an import chain: N files, module k imports module k+1 and names its type.

    bench/gen_chain.py N OUT_DIR [--plain]

File k (c_<k>.vesk, module chain.m<k>) imports chain.m<k+1> under the alias
`n` and declares `type T<k> = n.T<k+1>;`; the last module declares
`type T<N-1> = int32;`. So every file's imported type depends on the next
one, N-1 hops down to the end. With --plain the files import the next module
but name only int32, which shows the cost of the imports alone.
"""
import argparse
import os


def chain_file(k, n, plain):
    lines = [f"module chain.m{k}", ""]
    if k + 1 < n:
        lines.append(f"import chain.m{k + 1} as n")
        lines.append("")
        target = "int32" if plain else f"n.T{k + 1}"
    else:
        target = "int32"
    lines.append(f"type T{k} = {target};")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("n", type=int, help="number of files")
    parser.add_argument("out_dir")
    parser.add_argument("--plain", action="store_true", help="import the next module without using its type")
    args = parser.parse_args()
    if args.n < 1:
        parser.error("N must be at least 1")
    os.makedirs(args.out_dir, exist_ok=True)
    width = len(str(args.n - 1))
    for k in range(args.n):
        path = os.path.join(args.out_dir, f"c_{k:0{width}d}.vesk")
        with open(path, "w", encoding="utf-8") as f:
            f.write(chain_file(k, args.n, args.plain))


if __name__ == "__main__":
    main()
