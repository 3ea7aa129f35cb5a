#!/usr/bin/env python3
"""Writes one Vesk file holding a large global protocol, for the cost of the
protocol checks.

    bench/gen_protocol.py OUT_DIR [--exchanges N] [--choices C] [--depth D]

The protocol holds N exchanges and C synchronised choices, nested D deep in
chains of D (so C/D chains; the parser stops descending at 256 levels, so D
stays below that). Every choice arm exchanges messages, the last arm of each
choice ends in `do tail` (in tail position all the way up, the longest walk
the tail check can make), and the exchanges alternate between written
endpoints, endpoints implied by the connection, typed forms with `where` and
`assuming` predicates, and `into` variables. A local protocol adds labelled
loops with `break`s at every depth. The file is clean: the checks run to the
end of every rule without stopping at a report.
"""
import argparse
import os


def exchange(i):
    forms = [
        "exch Ping {{ n = {i}; }} from A to B on ab;",
        "exch any Ping on ab;",
        "exch any p{i}: Ping where p{i}.n > 0 into let q{i}: Ping assuming q{i}.n > 0 from A to B on ab;",
        "exch Pong {{ n = {i}; }} on ba;",
        "exch any Ping into held from A to B;",
    ]
    return forms[i % len(forms)].format(i=i)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--exchanges", type=int, default=10000)
    ap.add_argument("--choices", type=int, default=1000)
    ap.add_argument("--depth", type=int, default=100)
    args = ap.parse_args()
    depth = max(1, min(args.depth, args.choices))
    chains = max(1, args.choices // depth)
    per_choice = args.exchanges // (2 * args.choices) if args.choices else 0
    top = args.exchanges - per_choice * 2 * chains * depth

    out = [
        "module bench.big",
        "",
        "component A;",
        "component B;",
        "connection ab from A to B;",
        "connection ba from B to A;",
        "message struct Ping { n: uint32; }",
        "message struct Pong { n: uint32; }",
        "",
        "global protocol Big {",
        "    in B { var held: Ping = Ping { n = 0; }; }",
    ]
    n = 0
    for _ in range(top):
        out.append("    " + exchange(n))
        n += 1
    for chain in range(chains):
        # Each chain is a statement of the protocol; only the last is in tail
        # position, so earlier chains end their arms with `do` instead.
        last_chain = chain == chains - 1
        for level in range(depth):
            pad = "    " * (level + 1)
            out.append(f"{pad}choice in A, B where ok = in A {{ true }}, in B {{ true }}")
            out.append(f"{pad}| ok =>")
            for _ in range(per_choice):
                out.append(f"{pad}    " + exchange(n))
                n += 1
        for level in reversed(range(depth)):
            pad = "    " * (level + 1)
            out.append(f"{pad}| else =>")
            for _ in range(per_choice):
                out.append(f"{pad}    " + exchange(n))
                n += 1
            out.append(f"{pad}    do {'tail ' if last_chain else ''}Big;")
            out.append(f"{pad}end")
    out.append("}")
    out.append("")
    out.append("local protocol Side in A {")
    out.append("    var n: uint32 = 0;")
    for level in range(depth):
        out.append("    " * (level + 1) + "loop l invariant n >= 0 {")
        out.append("    " * (level + 2) + "send Ping { n = n; } on ab;")
        out.append("    " * (level + 2) + "recv _: Pong on ba;")
        out.append("    " * (level + 2) + "branch | n > 1 => break l; | else => set n = n + 1; end")
    for level in reversed(range(depth)):
        out.append("    " * (level + 1) + "}")
    out.append("    do tail Side;")
    out.append("}")
    out.append("")
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "protocol.vesk"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
