#!/usr/bin/env python3
"""Proves that no x87 instruction of the library's own code can raise a flag
unseen under a word that unmasks it.

Reads the disassembly of the library's objects (not the C and C++ runtimes
they are linked with) and passes only if every x87 instruction that can raise
an exception flag carries one of the road labels that platform/x87.h puts
before each raising instruction of its primitives:
  __zex87_guarded_N   followed, in the same statement, by the status read
                      (fnstsw %ax), its test against %ax, and a je over a call
                      of zemath_guard_failed, with nothing but setcc stores
                      between the instruction and the read;
  __zex87_masked_N    the masked road's, which runs only under a word that
                      masks every exception;
  __zex87_exact_R_N   one that cannot raise for reason R (REASONS below),
                      which the check verifies where the code shows it.
Any other raising x87 instruction is the compiler's own (a double loaded,
returned or converted through st(0), a comparison of reals written in C++)
and fails the check. The C++ library's own templates that the objects
instantiate (std::vector<double>'s fill, in the settings) are its code, not
the library's, and are passed over: the evaluation's road reaches none.

  x87_roads_check.py OBJDUMP OBJECT...
"""
import re
import subprocess
import sys

# x87 instructions that cannot raise an exception flag under any word: moves
# between registers, 80-bit loads and stores, integer loads (exact), sign and
# class operations, constant loads, and the control instructions.
NON_RAISING = re.compile(
    r"^(fxch|fldt|fstpt|fild[sl]?l?|fildq|fchs|fabs|fxam|fldz|fld1|fldpi|fldl2e|fldl2t|fldlg2|fldln2|"
    r"ffree|ffreep|fincstp|fdecstp|fcmov\w+|fnstsw|fnstcw|fnstenv|fnclex|fninit|fnsave|fldcw|fldenv|"
    r"frstor|fxsave\w*|fxrstor\w*|fwait|fnop)$")
# fld, fst and fstp of a register (not of memory) cannot raise either.
REGISTER_MOVE = re.compile(r"^(fld|fst|fstp)$")
# Every other mnemonic that starts with f and is an x87 instruction raises.
X87 = re.compile(r"^f[a-z0-9]+$")

# The reasons a raising instruction may stand without a guard, each with the
# instructions that must come right before it to prove the reason, nearest
# first: (mnemonic, operands) patterns.
REASONS = {
    # fstp m64 of a 32-bit integer just loaded with fild m32: every such
    # integer is a 64-bit real exactly.
    "int32": [(r"^fildl$", r"")],
    # fld m64 of a real whose exponent field integer code has just found to
    # be neither 0 (zero or denormal) nor 0x7FF (infinity or NaN): a normal
    # real, which no load raises anything for.
    "normal": [(r"^je$", r""), (r"^cmp$", r"^\$0x7ff00000,%eax$"), (r"^je$", r""),
               (r"^and$", r"^\$0x7ff00000,%eax$"), (r"^mov$", r",%eax$")],
}

LABEL = re.compile(r"^[0-9a-f]+ <(?P<name>.+)>:$")
INSN = re.compile(r"^\s*(?P<addr>[0-9a-f]+):\s+(?P<mnemonic>\S+)\s*(?P<operands>.*)$")
RELOC = re.compile(r"^\s*[0-9a-f]+:\s+(R_\S+|DISP32|dir32|IMAGE_REL_\S+)\s+(?P<target>\S+)")
ROAD = re.compile(r"^_*zex87_(?P<road>guarded|masked|exact_(?P<reason>[a-z0-9]+))_\d+$")
RUNTIME = re.compile(r"^(void |bool |\S+ )?(std|__gnu_cxx)::")
GUARD_FAILED = re.compile(r"^<?_*zemath_guard_failed")


def instructions(objdump, path):
    """Yields (section-local address, mnemonic, operands, road label or None,
    relocation targets) for each instruction of the object's code."""
    out = subprocess.run([objdump, "-d", "-r", "-C", "--no-show-raw-insn", path], check=True, capture_output=True,
                         text=True).stdout
    road = None
    pending = None
    runtime = False  # in a function of the C++ library's own
    for line in out.splitlines():
        m = LABEL.match(line)
        if m:
            if pending is not None:
                yield pending
                pending = None
            road = ROAD.match(m.group("name"))
            if not road:
                runtime = RUNTIME.match(m.group("name")) is not None
            continue
        m = RELOC.match(line)
        if m and pending is not None:
            pending[4].append(m.group("target"))
            continue
        m = INSN.match(line)
        if m:
            if pending is not None:
                yield pending
            mnemonic = m.group("mnemonic")
            operands = m.group("operands").split("#")[0].strip()
            if runtime:
                continue
            pending = (int(m.group("addr"), 16), mnemonic, operands, road, [])
            road = None
        elif line.startswith("Disassembly of section"):
            if pending is not None:
                yield pending
                pending = None
            road = None
    if pending is not None:
        yield pending


def raises(mnemonic, operands):
    if not X87.match(mnemonic):
        return False
    if NON_RAISING.match(mnemonic):
        return False
    if REGISTER_MOVE.match(mnemonic) and operands.startswith("%st"):
        return False
    return True


def check_guard(code, i):
    """The guard after code[i]: setcc stores, fnstsw %ax, test against %ax,
    je to the end of a failure road that calls zemath_guard_failed."""
    j = i + 1
    while j < len(code) and code[j][1].startswith("set"):
        j += 1
    if j + 2 >= len(code):
        return "no guard after it"
    if code[j][1] != "fnstsw" or code[j][2] != "%ax":
        return "not followed by fnstsw %ax"
    if not code[j + 1][1].startswith("test") or "%ax" not in code[j + 1][2].split(","):
        return "no test of the status after fnstsw"
    if code[j + 2][1] != "je":
        return "no je over the failure road"
    target = int(code[j + 2][2].split()[0], 16)
    k = j + 3
    while k < len(code) and code[k][0] < target:
        targets = code[k][4] + code[k][2].split()[1:]  # a relocation, or a call resolved in the object
        if code[k][1].startswith("call") and any(GUARD_FAILED.match(t) for t in targets):
            if k + 1 < len(code) and code[k + 1][0] == target:
                return None
            return "the failure road goes on after its call"
        if raises(code[k][1], code[k][2]) or code[k][1].startswith("f"):
            return "an x87 instruction on the failure road before its call"
        k += 1
    return "the failure road calls no zemath_guard_failed"


def check(objdump, path):
    failures = []
    counts = {"guarded": 0, "masked": 0, "exact": 0}
    code = list(instructions(objdump, path))
    for i, (addr, mnemonic, operands, road, _) in enumerate(code):
        if not raises(mnemonic, operands):
            if road:
                failures.append(f"{path}: {addr:#x} {mnemonic} {operands}: labelled, but cannot raise")
            continue
        where = f"{path}: {addr:#x} {mnemonic} {operands}"
        if road is None:
            failures.append(f"{where}: a raising x87 instruction with no road (the compiler's own)")
        elif road.group("road") == "guarded":
            counts["guarded"] += 1
            why = check_guard(code, i)
            if why:
                failures.append(f"{where}: guarded, but {why}")
        elif road.group("road") == "masked":
            counts["masked"] += 1
        else:
            counts["exact"] += 1
            reason = road.group("reason")
            before = REASONS.get(reason)
            if before is None:
                failures.append(f"{where}: unknown reason {reason}")
            elif i < len(before) or not all(
                    re.match(m, code[i - 1 - k][1]) and re.search(o, code[i - 1 - k][2])
                    for k, (m, o) in enumerate(before)):
                failures.append(f"{where}: reason {reason} not shown by the instructions before it")
    return failures, counts


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 64
    objdump, paths = sys.argv[1], sys.argv[2:]
    failures = []
    total = {"guarded": 0, "masked": 0, "exact": 0}
    for path in paths:
        f, counts = check(objdump, path)
        failures += f
        for k in total:
            total[k] += counts[k]
    for f in failures:
        print(f)
    print(f"{len(paths)} objects: {total['guarded']} guarded, {total['masked']} masked and {total['exact']} exact "
          f"raising x87 instructions; {len(failures)} failures")
    if total["guarded"] == 0:
        print("no guarded instruction found: the labels are not where the check looks")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
