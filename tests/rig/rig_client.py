#!/usr/bin/env python3
"""Host side of the disk rig test: talks the scrambled protocol to a TarnwatchService running in
the rig guest and checks what it reports about the guest's emulated drives.

Prints one "PASS ..." or "FAIL ..." line per check. Exit status 0 when every check passed.
"""
import argparse
import base64
import os
import re
import socket
import sys
import time

RECORD_SEPARATOR = "]~["
FIELD_SEPARATOR = "~;"
MESSAGE_SEPARATOR = "]!["

GIB = 1024 * 1024 * 1024
MIB = 1024 * 1024

# What the rig's drives report, in probe order (whole disks sorted by name: nvme before sd).
# ATA disks: QEMU's IDENTIFY carries minor version code 0x16 in word 81, which the service's
# standard table maps to major 5. NVMe disks answer no ATA command: their IDENTIFY is built
# from the identity texts (major 3, no version text) and their data block from the health log.
ATA_VERSION_TEXT = "ATA/ATAPI-5 published, ANSI NCITS 340-2000"
EXPECTED_DRIVES = [
    dict(device="nvme0n1", model="QEMU NVMe Ctrl", serial="RIGNVME0GOOD", firmware="7.2.22",
         size=GIB, ata_major=3, ata_text="", heads=64, sectors=32, kind="nvme"),
    dict(device="nvme1n1", model="QEMU NVMe Ctrl", serial="RIGNVME1BAD", firmware="7.2.22",
         size=256 * MIB, ata_major=3, ata_text="", heads=64, sectors=32, kind="nvme"),
    dict(device="sda", model="QEMU HARDDISK", serial="RIG-AHCI0-GOOD", firmware="2.5+",
         size=GIB, ata_major=5, ata_text=ATA_VERSION_TEXT, heads=255, sectors=63, kind="ata"),
    dict(device="sdb", model="QEMU HARDDISK", serial="RIG-AHCI1-BAD", firmware="2.5+",
         size=256 * MIB, ata_major=5, ata_text=ATA_VERSION_TEXT, heads=255, sectors=63, kind="ata"),
    dict(device="sdc", model="QEMU HARDDISK", serial="RIG-IDE0-GOOD", firmware="2.5+",
         size=256 * MIB, ata_major=5, ata_text=ATA_VERSION_TEXT, heads=255, sectors=63, kind="ata"),
]

# QEMU's static ATA attribute table: id -> (value, raw, threshold); the threshold block only
# comes through the ATA register methods.
ATA_ATTRIBUTES = {1: (100, 0, 6), 3: (100, 16, 0), 4: (100, 100, 20), 5: (100, 0, 36),
                  9: (100, 1, 0), 12: (100, 0, 0), 190: (69, 522125343, 50)}
# The NVMe health log of the rig: 323 K, 0 % used, counters 0; method 3 has no thresholds.
NVME_ATTRIBUTES = {194: (100, 50, 0), 9: (100, 0, 0), 12: (100, 0, 0), 187: (100, 0, 0), 233: (100, 0, 0)}


def read_scramble_key(source):
    text = open(source, encoding="ascii").read()
    match = re.search(r"ScrambleKey\[129\]\s*=\s*((?:\s*\"[^\"]*\")+)\s*;", text)
    if not match:
        raise SystemExit(f"rig_client: no scramble key in {source}")
    key = "".join(re.findall(r"\"([^\"]*)\"", match.group(1)))
    if len(key) != 128:
        raise SystemExit(f"rig_client: the scramble key in {source} is not 128 characters")
    return key.encode("ascii")


def wrap_key_index(index):
    while index >= 128:
        index -= 127
    return index


class Scrambler:
    def __init__(self, key):
        self.key = key
        self.step = 17

    def scramble(self, text):
        self.step = (self.step * 7 + 3) % 100
        step = self.step
        out = [f"{step:02x}"]
        k = step
        for c in base64.b64encode(text.encode("utf-8")):
            out.append(f"{c ^ self.key[k]:02x}")
            k = wrap_key_index(k + step)
        body = "".join(out)
        return f"{len(body) + 8:08x}{body}"

    def unscramble(self, scrambled):
        if len(scrambled) < 8 or int(scrambled[:8], 16) != len(scrambled):
            return "~ERR"
        rest = scrambled[8:]
        step = int(rest[:2], 16)
        k = wrap_key_index(step)
        data = bytearray()
        for j in range(len(rest) // 2 - 1):
            data.append(int(rest[2 + 2 * j:4 + 2 * j], 16) ^ self.key[k])
            k = wrap_key_index(k + step)
        return base64.b64decode(bytes(data)).decode("utf-8")


class Connection:
    def __init__(self, port, scrambler, timeout):
        self.scrambler = scrambler
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.sock.settimeout(timeout)
        self.buffer = b""

    def read_reply(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("connection closed")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return self.scrambler.unscramble(line.decode("ascii").strip())

    def ask(self, request):
        self.sock.sendall((self.scrambler.scramble(request) + "\n").encode("ascii"))
        return self.read_reply()

    def close(self):
        try:
            self.sock.sendall((self.scrambler.scramble("DIS") + "\n").encode("ascii"))
        except OSError:
            pass
        self.sock.close()


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, ok, what, detail=""):
        if ok:
            self.passed += 1
            print(f"PASS {what}")
        else:
            self.failed += 1
            print(f"FAIL {what}{': ' + detail if detail else ''}")
        sys.stdout.flush()
        return ok

    def equal(self, actual, expected, what):
        return self.check(actual == expected, what, f"got {actual!r}, expected {expected!r}")


def alive(pid):
    if pid is None:
        return True
    try:
        os.kill(pid, 0)
        return True
    except OSError:
        return False


def connect_when_ready(port, scrambler, deadline, guest_pid):
    """Retries until the service greets with its version record and has finished detecting."""
    last_error = "no answer"
    while time.monotonic() < deadline:
        if not alive(guest_pid):
            raise TimeoutError(f"the guest ended first ({last_error})")
        try:
            connection = Connection(port, scrambler, timeout=15)
            greeting = connection.read_reply()
            while greeting in ("DETECTING", "PAUSED") and time.monotonic() < deadline:
                time.sleep(1)
                greeting = connection.ask("DEVCOUNT")
            if greeting.startswith("VER") or greeting.startswith("DEVCOUNT,"):
                return connection, greeting
            last_error = f"unexpected greeting {greeting!r}"
            connection.close()
        except (OSError, ConnectionError, ValueError, UnicodeDecodeError) as error:
            last_error = str(error) or type(error).__name__
        time.sleep(2)
    raise TimeoutError(last_error)


def check_drive(checks, index, record, expected, attributes):
    name = f"drive {index} ({expected['device']})"
    fields = record.split(FIELD_SEPARATOR)
    if not checks.equal(len(fields), 25, f"{name} device record has 25 fields"):
        return
    checks.equal(fields[0], expected["model"], f"{name} model")
    checks.equal(fields[1], expected["serial"], f"{name} serial")
    checks.equal(fields[2], expected["firmware"], f"{name} firmware")
    checks.equal(int(fields[3]), expected["size"], f"{name} size")
    checks.equal(int(fields[4]), expected["ata_major"], f"{name} ATA major version")
    checks.equal(fields[5], expected["ata_text"], f"{name} ATA version text")
    checks.equal(int(fields[6]), 1, f"{name} S.M.A.R.T. data read")
    geometry = (int(fields[7]), int(fields[8]), int(fields[9]), int(fields[10]))
    cylinders = expected["size"] // (expected["heads"] * expected["sectors"] * 512)
    checks.equal(geometry, (cylinders, expected["heads"], expected["sectors"], 512),
                 f"{name} geometry (cylinders, heads, sectors, bytes)")

    expected_attributes = NVME_ATTRIBUTES if expected["kind"] == "nvme" else ATA_ATTRIBUTES
    got = {a["id"]: (a["value"], a["raw"], a["threshold"]) for a in attributes}
    checks.equal(got, expected_attributes, f"{name} attributes (id: value, raw, threshold)")
    checks.equal(int(fields[14]), len(expected_attributes), f"{name} attribute count")
    if expected["kind"] == "nvme":
        # Only the storage query (method 3) builds an IDENTIFY with major 3 and turns the
        # health log into attributes 194/9/12/187/233 without thresholds.
        checks.check(int(fields[4]) == 3 and 194 in got and all(t == 0 for (_, _, t) in got.values()),
                     f"{name} answered through the storage query and health log (method 3)")
        checks.equal((int(fields[20]), int(fields[21])), (1, 50), f"{name} temperature present, 50 C")
    else:
        # A real IDENTIFY and a threshold block only come through the ATA register methods
        # (0 to 2); which one answered is not on the wire (the guest's drive probe tells).
        checks.check(int(fields[4]) == 5 and got.get(1, (0, 0, 0))[2] == 6,
                     f"{name} answered through ATA commands (real IDENTIFY and thresholds)")
        checks.equal(int(fields[20]), 0, f"{name} reports no temperature attribute")
    checks.equal(int(fields[22]), 1, f"{name} health OK")


# Surface scans: sdb and nvme1n1 fail reads of LBAs 4096, 4097 and 65536 (the rig's blkdebug
# rules); each scan must report exactly the blocks that hold them, and sda none.
BAD_LBAS = (4096, 4097, 65536)
SCANS = [
    # Batches of (drive index, block bytes, first sector, last sector); the scans of a batch run
    # at the same time. Single sectors around each unreadable one, then whole disks by 64 KiB.
    [(1, 512, 4088, 4103), (3, 512, 4088, 4103)],
    [(1, 512, 65528, 65543), (3, 512, 65528, 65543)],
    [(1, 65536, 0, 256 * MIB // 512 - 1), (3, 65536, 0, 256 * MIB // 512 - 1), (2, 65536, 0, GIB // 512 - 1)],
]


def expected_bad_blocks(device, block_bytes, first, last):
    per_block = block_bytes // 512
    blocks = []
    for lba in BAD_LBAS if device in ("sdb", "nvme1n1") else ():
        if first <= lba <= last:
            start = first + (lba - first) // per_block * per_block
            block = (start, min(start + per_block - 1, last))
            if block not in blocks:
                blocks.append(block)
    return blocks


def scan_entry(connection, index):
    reply = connection.ask("GSTATSCAN")
    if not reply.startswith("STATSCAN" + MESSAGE_SEPARATOR):
        raise ValueError(f"unexpected reply {reply[:80]!r}")
    entries = reply[len("STATSCAN" + MESSAGE_SEPARATOR):].split("|")
    return entries[index].split(";") if index < len(entries) else []


def check_scans(checks, connection, deadline):
    """Runs the scans batch by batch (different drives scan in parallel) and checks each result."""
    for batch in SCANS:
        started = time.monotonic()
        for index, block, first, last in batch:
            checks.equal(connection.ask(f"STARTSCAN]![{index}]![{block}]![{first}]![{last}"),
                         f"STARTEDSCAN]![{index}", f"STARTSCAN of drive {index} with {block}-byte blocks")
        for index, block, first, last in batch:
            device = EXPECTED_DRIVES[index]["device"]
            what = f"scan of {device} sectors {first}-{last} with {block}-byte blocks"
            fields = scan_entry(connection, index)
            while len(fields) >= 2 and fields[1] == "1" and time.monotonic() < deadline:
                time.sleep(1)
                fields = scan_entry(connection, index)
            if not checks.check(len(fields) >= 6 and fields[1] == "0",
                                f"{what} ended (after {time.monotonic() - started:.0f} s)", ";".join(fields)):
                continue
            checks.equal((int(fields[2]), int(fields[3]), int(fields[4])), (100, first, last),
                         f"{what}: percent, first and current sector")
            found = []
            if len(fields) == 7 and fields[6]:
                found = [tuple(int(n) for n in pair.split("-")) for pair in fields[6].split(",")]
            checks.equal(found, expected_bad_blocks(device, block, first, last), f"{what}: unreadable blocks")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--key-source", required=True, help="the C++ file that defines the scramble key")
    parser.add_argument("--timeout", type=float, default=240)
    parser.add_argument("--guest-pid", type=int, help="give up when this process (the rig) ends")
    args = parser.parse_args()

    checks = Checks()
    scrambler = Scrambler(read_scramble_key(args.key_source))
    deadline = time.monotonic() + args.timeout
    try:
        connection, greeting = connect_when_ready(args.port, scrambler, deadline, args.guest_pid)
    except TimeoutError as error:
        checks.check(False, "service answers over TCP after detection", str(error))
        return 1
    checks.check(True, "service answers over TCP after detection")
    try:
        count_reply = connection.ask("DEVCOUNT")
        checks.equal(count_reply, f"DEVCOUNT,{len(EXPECTED_DRIVES)}", "DEVCOUNT")
        devices = connection.ask("ALLDEVINFO")
        smart = connection.ask("ALLSMARTINFO")
    except (OSError, ConnectionError, ValueError, UnicodeDecodeError) as error:
        checks.check(False, "DEVCOUNT, ALLDEVINFO and ALLSMARTINFO answered", str(error))
        connection.close()
        return 1
    if count_reply == f"DEVCOUNT,{len(EXPECTED_DRIVES)}":
        try:
            check_scans(checks, connection, deadline)
        except (OSError, ConnectionError, ValueError, UnicodeDecodeError) as error:
            checks.check(False, "surface scans answered", str(error))
    connection.close()

    parts = devices.split(MESSAGE_SEPARATOR)
    if checks.check(len(parts) == 2 and parts[0] == "ALLDEVINFO_OK", "ALLDEVINFO_OK reply", devices[:200]):
        records = parts[1].split(RECORD_SEPARATOR) if parts[1] != "0" else []
        checks.equal(len(records), len(EXPECTED_DRIVES), "ALLDEVINFO record count")
    else:
        records = []

    attributes = {}
    parts = smart.split(MESSAGE_SEPARATOR)
    if checks.check(len(parts) == 2 and parts[0] == "ALLSMARTINFO_OK", "ALLSMARTINFO_OK reply", smart[:200]):
        for entry in filter(None, parts[1].split(RECORD_SEPARATOR)):
            f = entry.split(FIELD_SEPARATOR)
            if len(f) != 10:
                checks.check(False, "ALLSMARTINFO entry has 10 fields", entry)
                continue
            attributes.setdefault(int(f[0]), []).append(
                dict(id=int(f[1]), value=int(f[6]), raw=int(f[7]), threshold=int(f[9])))

    for index, expected in enumerate(EXPECTED_DRIVES):
        if index < len(records):
            check_drive(checks, index, records[index], expected, attributes.get(index, []))
        else:
            checks.check(False, f"drive {index} ({expected['device']}) listed")
    return 0 if checks.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
