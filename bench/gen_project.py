#!/usr/bin/env python3
"""Writes a synthetic Vesk project for benchmarks and stress tests.

    bench/gen_project.py OUT_DIR [--files N] [--decls M] [--seed S]
                         [--shared-users K] [--big-file-lines L]

Each file is one module (gen.mN) that imports two earlier modules, then holds
M declarations drawn in rotation from templates that together use every
construct of the language. Output is deterministic for a given seed.

--shared-users K adds a module gen.shared declaring struct SharedRecord and
makes K files, spread evenly, import it and name it once (a struct used in K
files, for references and rename). --big-file-lines L adds one more file,
gen.big, of at least L lines (for per-file features on a large file).
"""
import argparse
import os
import random

PRIMS = ["int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64", "bit", "float32", "float64", "string"]


class FileGen:
    def __init__(self, index, rng, decls, shared=False):
        self.shared = shared
        self.i = index
        self.rng = rng
        self.decls = decls
        self.out = []
        self.n = 0
        self.L = f"Line{index}"
        self.protos = []
        self.local_protos = []

    def uid(self, prefix):
        self.n += 1
        return f"{prefix}{self.i}_{self.n}"

    def w(self, text=""):
        self.out.append(text)

    # --- templates; each returns nothing and appends lines
    def struct(self):
        base = self.uid("Base")
        name = self.uid("Order")
        self.w(f"/// Base record {base}.")
        self.w(f"abstract extensible struct {base} {{")
        self.w("    id: uint64;")
        self.w("    created_at: int64;")
        self.w("}")
        self.w()
        self.w(f"@Audited(\"orders\", {self.rng.randint(1, 9)})")
        self.w(f"message struct {name} extends {base} {{")
        self.w("    @Key customer: string;")
        self.w(f"    lines: {self.L}[];")
        self.w("    discount: Optional<uint8>;")
        self.w("    pair: (int32, string);")
        self.w("    assert customer != \"\";")
        self.w(f"    assert bounded = length(lines) < {self.rng.randint(1000, 99999)};")
        self.w("}")

    def line_struct(self):
        self.w(f"message extensible struct {self.L} {{")
        self.w("    sku: string;")
        self.w("    quantity: uint32;")
        self.w("    price: float64;")
        self.w("}")

    def variant(self):
        name = self.uid("Event")
        self.w(f"message variant {name} {{")
        self.w("    Created(uint64, string);")
        self.w("    @Deprecated Cancelled;")
        self.w("    Shipped();")
        self.w("}")

    def enum(self, name=None):
        name = name or self.uid("Status")
        self.w(f"enum {name} uint8 {{")
        for j, member in enumerate(["Pending", "Paid", "Shipped", "Closed"]):
            self.w(f"    {member} = {j};")
        self.w("}")

    def newtype(self):
        name = self.uid("Meters")
        self.w(f"newtype {name} {{")
        self.w("    value: float64;")
        self.w("    assert value >= 0.0;")
        self.w("}")

    def alias_and_const(self):
        alias = self.uid("Ids")
        const = self.uid("LIMIT")
        self.w(f"type {alias} = Optional<uint64>[][];")
        self.w(f"const {const}: int32 = ({self.rng.randint(1, 50)} + 2) * 3 - 1 << 2;")

    def annotation(self):
        name = self.uid("Tag")
        self.w(f"annotation {name}(label: string, weight: int32) | Struct Field |")

    def function(self):
        name = self.uid("total")
        self.w(f"function {name}(lines: {self.L}[], rate: float64) -> float64 {{")
        self.w("    let sum = fold(acc: float64 = 0.0; l in lines) { acc + l.price * 2.0; };")
        self.w("    let big = filter(l in lines) { l.quantity > 10; };")
        self.w(f"    let skus = map(l: {self.L} in big) {{ l.sku; }};")
        self.w("    let all = flatmap(l in lines) { [l, l]; };")
        self.w("    let picked = [l.price for l in lines if l.quantity > 0 let q = l.quantity];")
        self.w("    assert sum >= 0.0;")
        self.w("    if rate > 1.0 then let r = rate; else assert rate <= 1.0;")
        self.w("    sum * rate + getOrElse(value_cast?<float64>(length(skus)), 0.0) - value_cast?<float64>(length(all)) ++ picked[0..1];")
        self.w("}")

    def function_expr(self):
        name = self.uid("classify")
        self.w(f"function {name}(s: Optional<int32>, xs: int32[]) -> string = match (s) {{")
        self.w("    some(0) => \"zero\";")
        self.w("    none => { let y = xs[0]; if y > 0 then \"pos\" else \"neg\"; }")
        self.w("    some(x) => \"some\";")
        self.w("    _ => \"other\";")
        self.w("};")

    def transform(self):
        name = self.uid("price")
        self.w(f"transform {name}(o: {self.L}) -> {self.L} given (?rates: float64, ?region: string) = {self.L} {{")
        self.w("    sku = o.sku;")
        self.w("    quantity = o.quantity;")
        self.w("    price = o.price * ?rates;")
        self.w("};")

    def contract(self):
        name = self.uid("positive")
        self.w(f"contract {name}(x: int32) {{")
        self.w("    let y = -x + ~x;")
        self.w("    if x > 0 { assert y < 0; } else assert y >= 0;")
        self.w("    assert !(x == 0) && x != 1 || x ^ 1 == 0;")
        self.w("}")

    def components(self):
        a, b = self.uid("Client"), self.uid("Shop")
        link = self.uid("link")
        self.w(f"component {a};")
        self.w(f"component {b};")
        self.w(f"connection {link} from {a} to {b};")
        self.comps = (a, b, link)

    def global_protocol(self):
        a, b, link = self.comps
        name = self.uid("Checkout")
        self.protos.append(name)
        self.w(f"global protocol {name} {{")
        self.w(f"    exch {self.L} from {a} to {b} on {link} @Timeout(30);")
        self.w(f"    exch any {self.L} into let l: {self.L} from {a} to {b};")
        self.w(f"    choice in {a}, {b} where ok = in {a} {{ 1 }}, in {b} {{ 2 }}")
        self.w(f"    | ok > 0 => exch {self.L} from {b} to {a};")
        self.w(f"    | else => exch {self.L} from {a} to {b};")
        self.w("    end")
        self.w("    parallel {")
        self.w(f"        exch {self.L} from {a} to {b};")
        self.w("    } with {")
        self.w(f"        exch {self.L} from {b} to {a};")
        self.w("    }")
        self.w("    loop retry {")
        self.w(f"        in {a} {{ send {self.L} to {b}; }}")
        self.w("        break retry;")
        self.w("    }")
        self.w("    @State(\"done\")")
        self.w(f"    do tail {name};")
        self.w("}")

    def local_protocol(self):
        a, b, link = self.comps
        name = self.uid("ClientSide")
        self.local_protos.append(name)
        self.w(f"local protocol {name} in {a} {{")
        self.w("    var n: int32 = 3;")
        self.w("    let limit = 10;")
        self.w(f"    send any l: {self.L} where l.quantity > 0 to {b};")
        self.w(f"    send let x: {self.L} where x.price > 0.0 from {a} to {b} on {link};")
        self.w(f"    recv let r: {self.L} assuming r.quantity > 0 from {b};")
        self.w(f"    recv _: {self.L} from {b};")
        self.w(f"    recv let k: {self.L} assuming k.price > 0.0 from {b};")
        self.w("    loop main invariant n > 0 {")
        self.w("        set n = n - 1;")
        self.w("        branch")
        self.w(f"        | n > limit => send {self.L} {{ sku = \"a\"; quantity = 1; price = 1.0; }} to {b};")
        self.w("        | else => break main;")
        self.w("        end")
        self.w("    }")
        self.w("    listen")
        self.w(f"    | recv any p: {self.L} assuming p.price > 0.0 from {b} => send p to {b};")
        self.w(f"    | recv let q: {self.L} from {b} @Late => send q to {b};")
        self.w("    end")
        self.w("}")

    def system(self):
        name = self.uid("Sys")
        self.w(f"system {name} {{")
        for proto in self.local_protos[-2:]:
            self.w(f"    {proto};")
        self.w("}")

    def generate(self, imports):
        self.w(f"// Generated module {self.i}.")
        self.w(f"module gen.m{self.i}")
        self.w()
        for j, mod in enumerate(imports):
            if j % 2 == 0:
                self.w(f"import gen.m{mod} (Line{mod}, Status{mod} => St{mod})")
            else:
                self.w(f"import gen.m{mod} as m{mod}")
        if self.shared:
            self.w("import gen.shared (SharedRecord)")
        self.w()
        if self.shared:
            self.w(f"struct Holder{self.i} {{")
            self.w("    record: SharedRecord;")
            self.w("}")
            self.w()
        self.line_struct()
        self.w()
        self.enum(f"Status{self.i}")
        self.w()
        self.w(f"variant Shape{self.i} {{")
        self.w("    Circle(float64);")
        self.w("    Square(float64);")
        self.w("}")
        self.w()
        for ann in ["Audited(area: string, level: int32)", "Key", "Deprecated", "Timeout(seconds: int32)",
                    "State(name: string)", "Late"]:
            self.w(f"annotation {ann}")
        self.w()
        self.components()
        self.w()
        templates = [self.struct, self.variant, self.enum, self.newtype, self.alias_and_const, self.annotation,
                     self.function, self.function_expr, self.transform, self.contract, self.global_protocol,
                     self.local_protocol, self.system]
        for d in range(self.decls):
            templates[d % len(templates)]()
            self.w()
        return "\n".join(self.out) + "\n"


def write(out, folder, name, text, total_lines, total_bytes):
    sub = os.path.join(out, folder)
    os.makedirs(sub, exist_ok=True)
    with open(os.path.join(sub, name), "w") as f:
        f.write(text)
    return total_lines + text.count("\n"), total_bytes + len(text.encode())


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out")
    ap.add_argument("--files", type=int, default=100)
    ap.add_argument("--decls", type=int, default=26)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--shared-users", type=int, default=0)
    ap.add_argument("--big-file-lines", type=int, default=0)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)
    total_lines = total_bytes = 0
    for i in range(args.files):
        imports = [m for m in (i - 1, i - 2) if m >= 0]
        shared = args.shared_users > 0 and i * args.shared_users // args.files != (i + 1) * args.shared_users // args.files
        text = FileGen(i, rng, args.decls, shared).generate(imports)
        total_lines, total_bytes = write(args.out, f"part{i // 100:03d}", f"m{i}.vesk", text, total_lines, total_bytes)
    if args.shared_users > 0:
        text = "module gen.shared\n\nstruct SharedRecord {\n    id: uint64;\n    label: string;\n}\n"
        total_lines, total_bytes = write(args.out, "shared", "shared.vesk", text, total_lines, total_bytes)
    if args.big_file_lines > 0:
        decls = args.decls
        while True:
            text = FileGen(args.files, random.Random(args.seed), decls).generate([m for m in (0, 1) if m < args.files])
            if text.count("\n") >= args.big_file_lines:
                break
            decls += 13
        text = text.replace(f"module gen.m{args.files}", "module gen.big", 1)
        total_lines, total_bytes = write(args.out, "big", "big.vesk", text, total_lines, total_bytes)
    written = args.files + (args.shared_users > 0) + (args.big_file_lines > 0)
    print(f"wrote {written} files, {total_lines} lines, {total_bytes} bytes to {args.out}")


if __name__ == "__main__":
    main()
