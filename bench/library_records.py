#!/usr/bin/env python3
"""Record folders for timing the library builders through kelva-cli.

    bench/library_records.py text N DIR   ReSpect text records BX000000.txt ...
    bench/library_records.py xml N DIR    HMDB MS/MS records Name#Formula$i.xml

Each record is one of the sample records of the shared data (taken round-robin) under a new
accession, with its peak list replaced by 5-15 peaks drawn from a generator seeded with the
record's number, so a folder of N records is the same on every run. The shared data folder is
$KELVA_SHARED_DATA, else ../shared/data beside the repository.
"""
import os
import random
import re
import sys
from pathlib import Path


def shared_data():
    env = os.environ.get("KELVA_SHARED_DATA")
    if env:
        return Path(env)
    return Path(__file__).resolve().parent.parent.parent / "shared" / "data"


def peaks(i):
    rng = random.Random(i)
    n = rng.randint(5, 15)
    mzs = sorted(round(rng.uniform(50.0, 900.0), 4) for _ in range(n))
    ints = [round(rng.uniform(0.5, 100.0), 6) for _ in range(n)]
    return mzs, ints


def text_records(n, out):
    sources = []
    for p in sorted((shared_data() / "respect" / "records").iterdir()):
        lines = p.read_text(encoding="utf-8", errors="replace").splitlines()
        head = []
        for line in lines:
            if line.startswith("ACCESSION: "):
                continue
            if line.startswith("PK$NUM_PEAK") or line.startswith("PK$PEAK"):
                break
            head.append(line)
        sources.append("\n".join(head) + "\n")
    for i in range(n):
        acc = "BX%06d" % i
        mzs, ints = peaks(i)
        top = max(ints)
        body = ["ACCESSION: " + acc, sources[i % len(sources)].rstrip("\n")]
        body.append("PK$NUM_PEAK: %d" % len(mzs))
        body.append("PK$PEAK: m/z int. rel.int.")
        for mz, it in zip(mzs, ints):
            body.append("  %s %s %d" % (mz, it, round(it / top * 999)))
        body.append("//")
        (out / (acc + ".txt")).write_text("\n".join(body) + "\n", encoding="utf-8")


PEAK = """    <ms-ms-peak>
      <id>{id}</id>
      <ms-ms-id>{rec}</ms-ms-id>
      <mass-charge>{mz}</mass-charge>
      <intensity>{it}</intensity>
      <molecule-id nil="true"/>
    </ms-ms-peak>
"""


def xml_records(n, out):
    sources = []
    folder = shared_data() / "hmdb-msms"
    for p in sorted(folder.glob("*.xml")):
        sources.append((p.name, p.read_text(encoding="utf-8")))
    peaks_re = re.compile(r"(<ms-ms-peaks>\n)(.*?)(\s*</ms-ms-peaks>)", re.S)
    for i in range(n):
        name, text = sources[i % len(sources)]
        mzs, ints = peaks(i)
        block = "".join(
            PEAK.format(id=i * 16 + k, rec=i, mz=mz, it=it)
            for k, (mz, it) in enumerate(zip(mzs, ints))
        ).rstrip("\n")
        text = re.sub(r"<database-id>[^<]*</database-id>",
                      "<database-id>HMDB9%07d</database-id>" % i, text, count=1)
        text = peaks_re.sub(lambda m: m.group(1) + block + m.group(3), text, count=1)
        file = name[: name.index("$")] + "$%d.xml" % i
        (out / file).write_text(text, encoding="utf-8")


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("text", "xml"):
        sys.exit(__doc__)
    kind, n, out = sys.argv[1], int(sys.argv[2]), Path(sys.argv[3])
    out.mkdir(parents=True, exist_ok=True)
    (text_records if kind == "text" else xml_records)(n, out)


if __name__ == "__main__":
    main()
