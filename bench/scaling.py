#!/usr/bin/env python3
"""Scaling benchmarks: how time and memory grow when one dimension of the
input grows tenfold.

    bench/scaling.py BUILD_DIR [--runs 3] [--timeout 60] [--only WORD ...] [--scale K]

For every dimension an input is generated at a base size N and at 10*N in a
temporary directory, and `vesk-lsp check DIR` is measured: wall time, CPU
time and peak RSS (through /usr/bin/time), median of --runs runs; a run
slower than --slow seconds is not repeated. The single-file dimensions that
stress positions and diagnostics (long lines, many diagnostics, binary
files) are also measured through the server: a fresh `vesk-lsp` gets the
text in one `didOpen`, and the time to that document's `publishDiagnostics`
is taken through the real JSON-RPC client (bench/scaling_server.mjs, which
also reports the server's CPU time in between and its VmHWM). Every run has
a timeout and is reported as "timeout" instead of hanging.

The table gives both sizes, time and memory at each, and the growth ratios.
Time ratios use CPU time where both runs have it (it moves far less with the
machine's load than wall time). A ratio above 12 (linear within noise) is
marked "superlinear"; so is a 10*N run that timed out when N took less than
a twelfth of the timeout.
Exit status: 0 once the table is printed, whatever it shows; 2 on bad usage.
"""
import argparse
import json
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(BENCH)
LINEAR_LIMIT = 12.0
RUNNING = set()  # process groups to end if this script is stopped

# --- input generators ---------------------------------------------------------
# Each takes (n, out_dir) and writes the input there; it returns the file to
# open in the server path (single-file inputs) or None.
# Single-file inputs that would otherwise be clean end with one unresolved
# name, so the server publishes for them and the figure shows that analysis
# reached the end of the file.
SENTINEL = "\nconst END: int32 = zzz;\n"


def write_one(out, name, text):
    path = os.path.join(out, name)
    with open(path, "w", encoding="latin1", newline="") as f:
        f.write(text)
    return path


def gen_files(n, out):
    subprocess.run([sys.executable, os.path.join(BENCH, "gen_project.py"), out, "--files", str(n), "--decls", "20"],
                   check=True, stdout=subprocess.DEVNULL)


def gen_chain(n, out):
    subprocess.run([sys.executable, os.path.join(BENCH, "gen_chain.py"), str(n), out],
                   check=True, stdout=subprocess.DEVNULL)


def gen_consts_line(n, out):
    return write_one(out, "line.vesk", "module scale.line\n" + "".join(f"const C{i}: int32 = {i}; " for i in range(n)) + SENTINEL)


def gen_expr_line(n, out):
    return write_one(out, "expr.vesk", "module scale.expr\nconst E: int32 = " + " + ".join(["1"] * n) + ";" + SENTINEL)


def gen_diag_line(n, out):
    return write_one(out, "diags.vesk", "module scale.diags\n" + "const x: int32 = ; " * n + "\n")


def gen_nul(n, out):
    return write_one(out, "nul.vesk", "\0" * n)


# Bytes below 0x80 keep the file valid UTF-8, so it is analysed (and can be
# sent as a document's text) rather than skipped as unreadable. Without the
# slash and the quotes: a block comment or string could run to the end of
# the file, and the work per byte would depend on where the first one falls.
RANDOM_BYTES = [chr(c) for c in range(0x80) if chr(c) not in "/\"'"]


def gen_random(n, out):
    rng = random.Random(n)
    return write_one(out, "random.vesk", "".join(rng.choice(RANDOM_BYTES) for _ in range(n)))


def gen_nested(head, opener, inner, closer):
    def gen(n, out):
        return write_one(out, "nest.vesk", "module scale.nest\nconst a: int32 = 1;\n"
                         + head + opener * n + inner + closer * n + ";" + SENTINEL)
    return gen


# Declarations: one name taken N times, and alias and `extends` chains and
# cycles N long. Each declaration's check walks its chain, so these show
# whether the walks share their work.
def gen_decls(name, body):
    def gen(n, out):
        return write_one(out, name, "module scale.decls\n" + "".join(body(i, n) for i in range(n)))
    return gen


def gen_duplicate_imports(n, out):
    write_one(out, "lib.vesk", "module scale.lib\nstruct X { v: int32; }\n")
    return write_one(out, "imports.vesk", "module scale.imports\nimport scale.lib (" + ", ".join(["X"] * n) + ")\n")


# (dimension, what N counts, base N, generator, also through the server)
ROWS = [
    ("file count", "files (gen_project.py)", 100, gen_files, False),
    ("import chain", "modules (gen_chain.py)", 100, gen_chain, False),
    ("line length", "consts on one line", 10_000, gen_consts_line, True),
    ("line length", "terms of one expression", 100_000, gen_expr_line, True),
    ("diagnostics per line", "`const x: int32 = ;` on one line", 1_000, gen_diag_line, True),
    ("binary file", "NUL bytes", 2_000, gen_nul, True),
    ("binary file", "random bytes below 0x80, no slash or quotes", 100_000, gen_random, True),
    ("nesting depth", "parentheses", 10_000, gen_nested("const X: int32 = ", "(", "1", ")"), False),
    ("nesting depth", "blocks", 10_000, gen_nested("const X: int32 = ", "{ ", "1", " }"), False),
    ("nesting depth", "unary `-`", 10_000, gen_nested("const X: int32 = ", "- ", "1", ""), False),
    ("nesting depth", "`Optional<`", 10_000, gen_nested("type X = ", "Optional<", "int32", " >"), False),
    ("nesting depth", "`if ... else if ...`", 10_000,
     gen_nested("const X: int32 = ", "if a > 0 then 1 else ", "0", ""), False),
    ("declarations", "structs of one name", 1_000, gen_decls("same.vesk", lambda i, n: "struct A { x: int32; }\n"), False),
    ("declarations", "`type A = A;`", 1_000, gen_decls("same.vesk", lambda i, n: "type A = A;\n"), False),
    ("declarations", "`struct A extends A`", 1_000,
     gen_decls("same.vesk", lambda i, n: "extensible struct A extends A { x: int32; }\n"), False),
    ("declarations", "one name in an import list", 1_000, gen_duplicate_imports, False),
    ("declarations", "aliases in a chain", 1_000,
     gen_decls("chain.vesk", lambda i, n: f"type T{i} = T{i + 1};\n" + (f"type T{n} = int32;\n" if i == n - 1 else "")), False),
    ("declarations", "aliases in a cycle", 1_000, gen_decls("cycle.vesk", lambda i, n: f"type T{i} = T{(i + 1) % n};\n"), False),
    ("declarations", "structs in an `extends` chain, a field each", 1_000,
     gen_decls("chain.vesk", lambda i, n: f"extensible struct S{i} extends S{i + 1} {{ f{i}: int32; }}\n"
               + (f"extensible struct S{n} {{ root: int32; }}\n" if i == n - 1 else "")), False),
    ("declarations", "structs in an `extends` cycle, a field each", 1_000,
     gen_decls("cycle.vesk", lambda i, n: f"extensible struct S{i} extends S{(i + 1) % n} {{ f{i}: int32; }}\n"), False),
]


# --- measuring ----------------------------------------------------------------
class Figure:
    """One measurement: wall seconds, CPU seconds (user + system, when
    known) and peak KB, or why there is none."""

    def __init__(self, seconds=None, peak_kb=None, failure=None, cpu=None):
        self.seconds = seconds
        self.cpu = cpu
        self.peak_kb = peak_kb
        self.failure = failure  # "timeout", "exit 2", "signal 11", ...


def run_check(binary, target, timeout, scratch):
    """One `check` run under /usr/bin/time, which reports the peak RSS of
    the analyser alone (a child forked from this script would count the
    interpreter's pages as its own). CPU time comes from wait4 on time,
    which includes the analyser it waited for, to the microsecond."""
    report = os.path.join(scratch, "time.out")
    start = time.perf_counter()
    proc = subprocess.Popen(["/usr/bin/time", "-o", report, "-f", "%M", binary, "check", target],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    RUNNING.add(proc.pid)
    timed_out = []

    def kill():
        timed_out.append(True)
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:  # ended just as the timer fired
            pass

    timer = threading.Timer(timeout, kill)
    timer.start()
    _, wait_status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    timer.cancel()
    RUNNING.discard(proc.pid)
    status = proc.returncode = os.waitstatus_to_exitcode(wait_status)
    if timed_out:
        return Figure(failure="timeout")
    with open(report) as f:
        words = f.read().split()
    # time's own status is the command's, or 128 + the signal that ended it.
    if status > 128 or not words or not words[-1].isdigit():
        return Figure(failure=f"signal {status - 128}" if status > 128 else "crashed")
    if status not in (0, 1):  # 1 only means errors were reported
        return Figure(failure=f"exit {status}")
    return Figure(seconds, int(words[-1]), cpu=usage.ru_utime + usage.ru_stime)


def run_server(binary, path, timeout):
    script = os.path.join(BENCH, "scaling_server.mjs")
    # The client bounds the server session itself (and kills the server);
    # this bound is for a client that hangs on its own.
    client = subprocess.Popen(["node", script, binary, path, str(timeout)], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, start_new_session=True)
    RUNNING.add(client.pid)
    try:
        out, err = client.communicate(timeout=timeout + 30)
    except subprocess.TimeoutExpired:
        os.killpg(client.pid, signal.SIGKILL)
        client.communicate()
        RUNNING.discard(client.pid)
        return Figure(failure="timeout")
    RUNNING.discard(client.pid)
    if client.returncode != 0 or not out.strip():
        return Figure(failure=f"client exit {client.returncode}: {err.strip()[-200:]}")
    result = json.loads(out.strip().splitlines()[-1])
    if result.get("timeout"):
        return Figure(failure="timeout")
    if result.get("failure"):
        return Figure(failure=result["failure"])
    cpu = result.get("cpu_ms")
    return Figure(result["ms"] / 1000.0, result.get("peak_kb"), cpu=None if cpu is None else cpu / 1000.0)


def median_of_runs(run, runs, slow):
    """Median of up to `runs` runs; a failed run, or one slower than `slow`
    seconds, ends the series (a stall is not worth repeating)."""
    figures = []
    for _ in range(runs):
        figure = run()
        if figure.failure:
            return figure
        figures.append(figure)
        if figure.seconds > slow:
            break
    peaks = [f.peak_kb for f in figures if f.peak_kb is not None]
    cpus = [f.cpu for f in figures if f.cpu is not None]
    return Figure(statistics.median(f.seconds for f in figures), statistics.median(peaks) if peaks else None,
                  cpu=statistics.median(cpus) if cpus else None)


# --- table --------------------------------------------------------------------
def fmt_seconds(s):
    return f"{s * 1000:.3g} ms" if s < 1 else f"{s:.3g} s"


def fmt_time(figure):
    if figure.failure:
        return figure.failure
    if figure.cpu is None:
        return fmt_seconds(figure.seconds)
    return f"{fmt_seconds(figure.seconds)} (cpu {fmt_seconds(figure.cpu)})"


def fmt_mem(figure):
    if figure.failure or figure.peak_kb is None:
        return "-"
    return f"{figure.peak_kb / 1024:.3g} MB"


def ratio_text(ratio):
    return f"{ratio:.1f}x", ratio > LINEAR_LIMIT


def time_growth(small, large, timeout):
    """The time ratio as text and whether it is past linear. CPU time where
    both runs have it: on a shared machine it moves far less with the load
    than wall time does. A 10N timeout gives a lower bound from wall time."""
    if small.failure:
        return "-", False
    if large.failure == "timeout":
        bound = timeout / small.seconds
        return f"> {bound:.0f}x", bound > LINEAR_LIMIT
    if large.failure:
        return "-", False
    if small.cpu is not None and large.cpu is not None:
        return ratio_text(large.cpu / max(small.cpu, 1e-6))
    return ratio_text(large.seconds / small.seconds)


def memory_growth(small, large):
    if small.failure or large.failure or not small.peak_kb or large.peak_kb is None:
        return "-", False
    return ratio_text(large.peak_kb / small.peak_kb)


HEADER = ("| Dimension | N counts | Path | N | Time | Peak RSS | 10N | Time | Peak RSS | Time growth | RSS growth | |\n"
          "|---|---|---|---|---|---|---|---|---|---|---|---|")


def table_row(dimension, counts, path, n, small, large, timeout):
    time_ratio, time_super = time_growth(small, large, timeout)
    mem_ratio, mem_super = memory_growth(small, large)
    failures = [f.failure for f in (small, large) if f.failure and f.failure != "timeout"]
    flag = "**superlinear**" if time_super or mem_super else ""
    if failures:
        flag = "**failed**"
    elif small.failure == "timeout":
        flag = "**timeout at N**"
    return (f"| {dimension} | {counts} | {path} | {n:,} | {fmt_time(small)} | {fmt_mem(small)} | {n * 10:,} | "
            f"{fmt_time(large)} | {fmt_mem(large)} | {time_ratio} | {mem_ratio} | {flag} |")


def skipped_row(dimension, counts, path, n, reason):
    return f"| {dimension} | {counts} | {path} | {n:,} | | | {n * 10:,} | | | | | skipped: {reason} |"


# --- main ---------------------------------------------------------------------
def server_available():
    if shutil.which("node") is None:
        return "node missing"
    if not os.path.isdir(os.path.join(REPO, "tests", "e2e", "node_modules", "vscode-jsonrpc")):
        return "tests/e2e/node_modules missing (make deps)"
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build_dir")
    ap.add_argument("--runs", type=int, default=3, help="runs per figure, median taken (default 3)")
    ap.add_argument("--timeout", type=float, default=60, help="seconds before a run counts as a timeout (default 60)")
    ap.add_argument("--slow", type=float, default=5, help="a run slower than this is not repeated (default 5)")
    ap.add_argument("--only", nargs="*", default=[], help="only rows whose dimension or input contains one of these")
    ap.add_argument("--scale", type=int, default=1,
                    help="multiply every base size N by this (e.g. 10 for 10N and 100N where that is cheap)")
    args = ap.parse_args()
    binary = os.path.abspath(os.path.join(args.build_dir, "vesk-lsp"))
    if not os.access(binary, os.X_OK):
        print(f"scaling: no executable vesk-lsp in {args.build_dir}", file=sys.stderr)
        return 2
    if not os.access("/usr/bin/time", os.X_OK):
        print("scaling: /usr/bin/time missing (Debian package time; make deps installs it)", file=sys.stderr)
        return 2
    no_server = server_available()
    print(f"vesk-lsp scaling: {binary}; {os.cpu_count()} cores, load average "
          f"{' '.join(f'{x:.2f}' for x in os.getloadavg())}; median of {args.runs} runs "
          f"(one above {args.slow:g} s), timeout {args.timeout:g} s", file=sys.stderr)
    # Stopped from outside: leave through `finally`, which ends the runs and
    # removes the inputs.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    rows = []
    work = tempfile.mkdtemp(prefix="vesk-scaling-")
    try:
        for dimension, counts, n, generate, through_server in ROWS:
            n *= args.scale
            if args.only and not any(w.lower() in f"{dimension} {counts}".lower() for w in args.only):
                continue
            if generate is gen_chain and not os.path.exists(os.path.join(BENCH, "gen_chain.py")):
                print(f"{dimension}: skipped: bench/gen_chain.py missing", file=sys.stderr)
                rows.append(skipped_row(dimension, counts, "check", n, "bench/gen_chain.py missing"))
                continue
            figures = {"check": [], "server": []}
            for size in (n, n * 10):
                out = os.path.join(work, f"in{size}")
                os.makedirs(out)
                opened = generate(size, out)
                check = median_of_runs(lambda: run_check(binary, out, args.timeout, work), args.runs, args.slow)
                figures["check"].append(check)
                print(f"{dimension}, {counts}, {size:,}: check {fmt_time(check)}, {fmt_mem(check)}", file=sys.stderr)
                if through_server and opened and not no_server:
                    served = median_of_runs(lambda: run_server(binary, opened, args.timeout), args.runs, args.slow)
                    figures["server"].append(served)
                    print(f"{dimension}, {counts}, {size:,}: didOpen -> publish {fmt_time(served)}, "
                          f"{fmt_mem(served)}", file=sys.stderr)
                shutil.rmtree(out)
            rows.append(table_row(dimension, counts, "check", n, *figures["check"], args.timeout))
            if through_server:
                if no_server:
                    rows.append(skipped_row(dimension, counts, "server", n, no_server))
                else:
                    rows.append(table_row(dimension, counts, "server", n, *figures["server"], args.timeout))
    finally:
        for group in RUNNING:
            try:
                os.killpg(group, signal.SIGKILL)
            except ProcessLookupError:
                pass
        shutil.rmtree(work, ignore_errors=True)
    print(HEADER)
    print("\n".join(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
