#!/usr/bin/env python3
"""Times the three method steps as a user runs them with kelva-cli (process start to files
written), on a generated library, Adducts file and MasterView result, at two sizes.

    bench/methods.py [--cli build/bin/kelva-cli] [--dir DIR] [--repeat 3]

Large size: a library of 20,000 entries with 5 to 15 peaks each, 6 adducts, a MasterView result
of 5,000 parents. Small size: ten times fewer entries and parents. Prints the best wall time of
--repeat runs per step, the peak resident memory of that run, and the large/small ratio.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import time

ADDUCTS = ["[M+H]+", "[M+Na]+", "[M+NH4]+", "[M+K]+", "[M+H]2+", "M"]
ADDUCT_MASS = {"H": 1.007276, "Na": 22.989218, "NH4": 18.033823, "K": 38.963158, "M": 0.0}


def formula(rng):
    return "C%dH%dN%dO%d" % (rng.randint(3, 40), rng.randint(4, 70), rng.randint(0, 5),
                             rng.randint(0, 12))


def make_inputs(folder, entries, parents, seed=7):
    rng = random.Random(seed)
    lib = os.path.join(folder, "library.csv")
    masses = []
    with open(lib, "w") as f:
        f.write("ACCESSION,CH$NAME,CH$FORMULA,PK$PEAK_m/z,PK$PEAK_int_rel\n")
        formulas = []
        for e in range(entries):
            # About one entry in ten shares its formula with an earlier one (isomers).
            if formulas and rng.random() < 0.1:
                fo = rng.choice(formulas)
            else:
                fo = formula(rng)
                formulas.append(fo)
            acc = "MSBNK-Bench-BN%06d" % e
            mass = rng.uniform(60.0, 1000.0)
            masses.append((acc, fo, mass))
            peaks = rng.randint(5, 15)
            for p in range(peaks):
                mz = round(rng.uniform(40.0, mass), 4)
                rel = 100.0 if p == 0 else round(rng.uniform(1.0, 99.0), 2)
                f.write("%s,Compound %d,%s,%s,%s\n" % (acc, e, fo, repr(mz), repr(rel)))
    add = os.path.join(folder, "adducts.csv")
    with open(add, "w") as f:
        f.write("name\n")
        for a in ADDUCTS:
            f.write(a + "\n")
    res = os.path.join(folder, "masterview_result.csv")
    with open(res, "w") as f:
        f.write("#,Name,Formula,Adduct,Extraction Mass (Da),Found At RT (min),Intensity\n")
        for k in range(parents):
            acc, fo, mass = masses[rng.randrange(len(masses))]
            adduct = rng.choice(["H", "Na", "NH4", "K", ""])
            m = round(mass + ADDUCT_MASS[adduct or "M"], 4)
            rt = round(rng.uniform(0.5, 20.0), 2)
            f.write("%d,%s,%s,%s,%s,%s,%d\n" % (k + 1, acc, fo, adduct, repr(m), repr(rt),
                                                rng.randint(1000, 10**6)))
    return lib, add, res


def run(cmd):
    """Wall seconds and peak resident MB of one child process."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("failed (exit %d): %s" % (proc.returncode, " ".join(cmd)))
    return wall, usage.ru_maxrss / 1024.0


def best(cmd, repeat):
    results = [run(cmd) for _ in range(repeat)]
    return min(r[0] for r in results), max(r[1] for r in results)


def steps(cli, folder, lib, add, res):
    out = os.path.join(folder, "out")
    os.makedirs(out, exist_ok=True)
    return [
        ("masterview-method", [cli, "masterview-method", "--library", lib, "--adducts", add,
                               "--width", "0.01", "--out-dir", out]),
        ("multiquant-method", [cli, "multiquant-method", "--library", lib,
                               "--masterview-result", res, "--shift", "20", "--min-mz", "50",
                               "--max-mz", "1100", "--window", "50", "--out-dir", out]),
        ("filtration-method", [cli, "filtration-method", "--input",
                               os.path.join(out, "MQ_Filteration_method.txt"), "--mode",
                               "positive", "--out-dir", out]),
    ]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", default=os.path.join(here, "..", "build", "bin", "kelva-cli"))
    ap.add_argument("--dir", default=None)
    ap.add_argument("--repeat", type=int, default=3)
    a = ap.parse_args()
    folder = a.dir or tempfile.mkdtemp(prefix="kelva-bench-methods-")
    print("cores %d, load %.2f %.2f %.2f" % ((os.cpu_count() or 0,) + os.getloadavg()))
    sizes = [("small", 2000, 500), ("large", 20000, 5000)]
    times = {}
    for name, entries, parents in sizes:
        sub = os.path.join(folder, name)
        os.makedirs(sub, exist_ok=True)
        lib, add, res = make_inputs(sub, entries, parents)
        for step, cmd in steps(a.cli, sub, lib, add, res):
            wall, mb = best(cmd, a.repeat)
            times[(name, step)] = wall
            print("%-6s %-18s %8.3f s  %7.1f MB" % (name, step, wall, mb))
    for step in ["masterview-method", "multiquant-method", "filtration-method"]:
        print("%-18s large/small %.1fx" % (step, times[("large", step)] / times[("small", step)]))


if __name__ == "__main__":
    main()
