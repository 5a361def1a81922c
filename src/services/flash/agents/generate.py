#!/usr/bin/env python3
"""Builds the target agents into the C++ arrays of the flash service.

    generate.py --out DIR          write flash_agents.h and flash_agents.cpp into DIR
    generate.py --check DIR        write them into DIR and compare them with the
                                   committed files; exit 1 when they differ

Every agent is assembled from its source here with the cross assembler of its
architecture; the Blackfin agent is read from its hand-encoded unit list.
When an assembler is missing, --check exits with 77 (skipped).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FLASH_DIR = os.path.join(os.path.dirname(HERE), "str")
SKIPPED = 77

# name, source, assembler, flags, unit bits, big-endian, symbols, what it is
AGENTS = [
    ("str_program_agent", "str_program_thumb.s", "arm-none-eabi-as", ["-mcpu=arm7tdmi", "-mthumb"],
     16, False, [], "STR flash programming loop (Thumb)"),
    ("crc_agent_thumb_le", "crc_thumb.s", "arm-none-eabi-as", ["-mcpu=arm7tdmi", "-mthumb", "-EL"],
     16, False, [], "CRC half-word loop, Thumb, little-endian"),
    ("crc_agent_thumb_be", "crc_thumb.s", "arm-none-eabi-as", ["-mcpu=arm7tdmi", "-mthumb", "-EB"],
     16, True, ["BIG=1"], "CRC half-word loop, Thumb, big-endian"),
    ("crc_agent_thumb_byte", "crc_thumb_byte.s", "arm-none-eabi-as", ["-mcpu=arm7tdmi", "-mthumb"],
     16, False, [], "CRC byte loop, Thumb, for 8-bit devices"),
    ("crc_agent_mips_le", "crc_mips.s", "mips-linux-gnu-as", ["-march=mips32", "-EL", "-mno-shared"],
     32, False, [], "CRC word loop, MIPS32, little-endian"),
    ("crc_agent_mips_be", "crc_mips.s", "mips-linux-gnu-as", ["-march=mips32", "-EB", "-mno-shared"],
     32, True, ["BIG=1"], "CRC word loop, MIPS32, big-endian"),
    ("crc_agent_ppc_le", "crc_ppc.s", "powerpc-linux-gnu-as", ["-mregnames", "-a32", "-mlittle"],
     32, False, [], "CRC word loop, PowerPC, little-endian"),
    ("crc_agent_ppc_be", "crc_ppc.s", "powerpc-linux-gnu-as", ["-mregnames", "-a32", "-mbig"],
     32, True, ["BIG=1"], "CRC word loop, PowerPC, big-endian"),
    ("crc_agent_coldfire", "crc_coldfire.s", "m68k-linux-gnu-as", ["-mcpu=5206"],
     16, True, [], "CRC half-word loop, ColdFire"),
    ("crc_agent_blackfin_le", "crc_blackfin.units", None, [], 16, False, [],
     "CRC half-word loop, Blackfin, little-endian (encoded by hand)"),
    ("crc_agent_blackfin_be", "crc_blackfin.units", None, [], 16, True, [],
     "CRC half-word loop, Blackfin, big-endian (encoded by hand)"),
    ("crc_agent_aarch64", "crc_aarch64.s", "aarch64-linux-gnu-as", [],
     32, False, [], "CRC byte loop, AArch64"),
]


def fail(msg):
    sys.stderr.write("generate.py: " + msg + "\n")
    sys.exit(1)


def assemble(source, assembler, flags, symbols, work):
    obj = os.path.join(work, "agent.o")
    binary = os.path.join(work, "agent.bin")
    cmd = [assembler] + flags
    for s in symbols:
        cmd += ["--defsym", s]
    cmd += ["-o", obj, os.path.join(HERE, source)]
    subprocess.run(cmd, check=True)
    tool_prefix = assembler[: -len("as")]
    relocs = subprocess.run([tool_prefix + "objdump", "-r", obj], check=True,
                            capture_output=True, text=True).stdout
    if "R_" in relocs:
        fail(source + ": the agent must not need relocations:\n" + relocs)
    symbols = subprocess.run([tool_prefix + "nm", obj], check=True, capture_output=True, text=True).stdout
    ends = [int(line.split()[0], 16) for line in symbols.splitlines() if line.endswith(" agent_end")]
    if len(ends) != 1:
        fail(source + ": needs one agent_end label")
    subprocess.run([tool_prefix + "objcopy", "-O", "binary", "-j", ".text", obj, binary], check=True)
    with open(binary, "rb") as f:
        return f.read()[: ends[0]]


def units_from_bytes(data, bits, big):
    step = bits // 8
    if len(data) % step:
        fail("agent length %d is not a whole number of %d-bit units" % (len(data), bits))
    order = "big" if big else "little"
    return [int.from_bytes(data[i:i + step], order) for i in range(0, len(data), step)]


def hand_units(source, big):
    units = []
    with open(os.path.join(HERE, source)) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            le, be = line.split()[:2]
            units.append(int(be if big else le, 16))
    return units


def leading_comment(source):
    """The first paragraph of the comment a source starts with: the agent's contract."""
    lines = []
    with open(os.path.join(HERE, source)) as f:
        for line in f:
            stripped = line.strip()
            mark = next((m for m in ("//", "@", "#", "|") if stripped.startswith(m)), None)
            text = stripped[len(mark):].strip() if mark else ""
            if not text:
                break
            lines.append(text)
    return lines


def render(agents):
    hdr = [
        "// Machine code of the target agents that the flash service downloads:",
        "// the STR programming loop and the CRC-32 loops, one array per",
        "// architecture and byte order, in instruction units of the agent's width.",
        "// Generated by src/services/flash/agents/generate.py from the sources",
        "// beside it; regenerate instead of editing.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
    ]
    src = [
        "// Generated by src/services/flash/agents/generate.py; do not edit.",
        '#include "services/flash/str/flash_agents.h"',
        "",
    ]
    described = set()
    for name, units, bits, what, source in agents:
        ctype = "uint16_t" if bits == 16 else "uint32_t"
        width = 4 if bits == 16 else 8
        size_name = name.upper() + "_BYTES"
        if source not in described:
            described.add(source)
            hdr += ["// " + line for line in leading_comment(source)] + ["//"]
        hdr.append("// %s: %d bytes, %d units of %d bits." % (what, len(units) * bits // 8, len(units), bits))
        hdr.append("constexpr uint32_t %s = %d;" % (size_name, len(units) * bits // 8))
        hdr.append("extern const %s %s[%s / %d];" % (ctype, name, size_name, bits // 8))
        hdr.append("")
        src.append("const %s %s[%s / %d] = {" % (ctype, name, size_name, bits // 8))
        per_line = 8 if bits == 16 else 6
        for i in range(0, len(units), per_line):
            chunk = units[i:i + per_line]
            src.append("    " + " ".join("0x%0*X," % (width, u) for u in chunk))
        src.append("};")
        src.append("")
    return "\n".join(hdr).rstrip() + "\n", "\n".join(src).rstrip() + "\n"


def main():
    ap = argparse.ArgumentParser()
    group = ap.add_mutually_exclusive_group(required=True)
    group.add_argument("--out")
    group.add_argument("--check")
    args = ap.parse_args()
    out = args.out or args.check

    missing = sorted({a[2] for a in AGENTS if a[2] and not shutil.which(a[2])})
    if missing:
        msg = "cross assembler missing: " + ", ".join(missing)
        if args.check:
            print("skipped: " + msg)
            sys.exit(SKIPPED)
        fail(msg)

    built = []
    with tempfile.TemporaryDirectory() as work:
        for name, source, assembler, flags, bits, big, symbols, what in AGENTS:
            if assembler:
                units = units_from_bytes(assemble(source, assembler, flags, symbols, work), bits, big)
            else:
                units = hand_units(source, big)
            built.append((name, units, bits, what, source))

    header, body = render(built)
    os.makedirs(out, exist_ok=True)
    outputs = {"flash_agents.h": header, "flash_agents.cpp": body}
    for fname, text in outputs.items():
        with open(os.path.join(out, fname), "w") as f:
            f.write(text)

    if args.check:
        stale = []
        for fname, text in outputs.items():
            with open(os.path.join(FLASH_DIR, fname)) as f:
                if f.read() != text:
                    stale.append(fname)
        if stale:
            fail("committed agent code differs from its sources: %s (regenerate with "
                 "generate.py --out %s)" % (", ".join(stale), FLASH_DIR))
        print("agent code matches its sources")


if __name__ == "__main__":
    main()
