#!/usr/bin/env python3
"""Aki-Utsu b-values of a catalogue sample, computed from its text alone.

b = log10(e) / (mean(M) - (Mc - dM / 2)) over the events with M >= Mc.
Usage: aki_utsu_b.py FILE.eqt MC DM...  (the tests keep the printed values).
"""
import math
import sys


def magnitudes(path):
    out = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 10 and fields[0].isdigit():
                out.append(float(fields[9]))
    return out


def main():
    path, mc = sys.argv[1], float(sys.argv[2])
    m = [v for v in magnitudes(path) if v >= mc - 1e-6]
    for dm in map(float, sys.argv[3:]):
        b = math.log10(math.e) / (sum(m) / len(m) - (mc - dm / 2))
        print(f"n={len(m)} Mc={mc} dM={dm} b={b:.6f} sigma={b / math.sqrt(len(m)):.6f}")


if __name__ == "__main__":
    main()
