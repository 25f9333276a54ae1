#!/usr/bin/env python3
"""Loads a running tarrow-dataserver with clients that never read, and times another one.

    never_readers.py PORT PID [--clients N] [--requests K] [--seconds S] [--spread]
                     [--history]

N logged-in clients (guest login) each ask K times for the whole 1-minute series of a
stock (request 10901, nothing held, all bars wanted) and never read a byte. From before
the first of them connects, one more client asks for a security's data range (12001)
every 100 ms and reads each answer; its slowest answer, any it missed, and the server's
resident memory (sampled, and its peak) are printed at the end (the server's log says
which clients it dropped). Loopback only; every loop is bounded by the run's length.
"""
import argparse
import socket
import struct
import threading
import time

MARKER = 0x1688


def message(command, serial, body):
    return struct.pack("<HHHqIHII", MARKER, command, 100, serial, len(body), 0, 0, 0) + body


def text(s):
    b = s.encode()
    return struct.pack("<H", len(b)) + b


def security(market, code):
    return struct.pack("<I", market) + text(code)


def minute_series(serial, market, code):
    body = security(market, code) + struct.pack("<HHHI", 3, 1, 0, 0) + struct.pack("<IIIB", 0, 0, 0, 0)
    return message(10901, serial, body)


def minute_history(serial, market, code, years):
    """10801: every 1-minute bar of the given years, packed and in chunks."""
    body = security(market, code) + struct.pack("<HHII", 3, 1, 0, 0) + struct.pack("<H", len(years))
    for year in years:
        body += struct.pack("<IIqqB", year, 0, 0, 0, 0)
    return message(10801, serial, body)


def rss_mb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def read_reply(sock, deadline):
    """One whole reply; None when the deadline passes or the server closes."""
    def exactly(n):
        data = b""
        while len(data) < n:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            sock.settimeout(left)
            try:
                chunk = sock.recv(n - len(data))
            except (socket.timeout, OSError):
                return None
            if not chunk:
                return None
            data += chunk
        return data
    head = exactly(28)
    if head is None:
        return None
    length = struct.unpack_from("<I", head, 14)[0]
    body = exactly(length)
    return None if body is None else head + body


def main():
    p = argparse.ArgumentParser()
    p.add_argument("port", type=int)
    p.add_argument("pid", type=int)
    p.add_argument("--clients", type=int, default=200)
    p.add_argument("--requests", type=int, default=4)
    p.add_argument("--seconds", type=float, default=20)
    p.add_argument("--spread", action="store_true",
                   help="each silent client asks for another stock (else all for 600000)")
    p.add_argument("--history", action="store_true",
                   help="ask for the packed minute history (10801) of the last three years")
    a = p.parse_args()
    stocks = [(1, "600000"), (1, "600036"), (1, "600519"), (2, "000001"), (2, "000002"),
              (2, "000858"), (2, "002415"), (2, "300750")]

    probe = socket.create_connection(("127.0.0.1", a.port))
    probe.sendall(message(13401, 1, text("")))
    assert read_reply(probe, time.monotonic() + 5) is not None, "probe login failed"

    result = {"worst": 0.0, "missed": 0, "asked": 0, "rss": 0.0}

    def probing():
        serial = 100
        end = time.monotonic() + a.seconds
        while time.monotonic() < end:
            serial += 1
            result["asked"] += 1
            t0 = time.monotonic()
            probe.sendall(message(12001, serial, security(1, "600000")))
            reply = read_reply(probe, t0 + 20)
            took = time.monotonic() - t0
            if reply is None:
                result["missed"] += 1
                print(f"no answer within 20 s (request {result['asked']})")
                return
            result["worst"] = max(result["worst"], took)
            result["rss"] = max(result["rss"], rss_mb(a.pid, "VmRSS"))
            time.sleep(max(0.0, 0.1 - took))

    prober = threading.Thread(target=probing)
    prober.start()
    silent = []
    start = time.monotonic()
    for i in range(a.clients):
        s = socket.create_connection(("127.0.0.1", a.port))
        s.setblocking(False)
        market, code = stocks[i % len(stocks)] if a.spread else stocks[0]
        out = message(13401, 1, text(""))
        year = time.gmtime().tm_year
        for k in range(a.requests):
            out += (minute_history(2 + k, market, code, [year - 2, year - 1, year]) if a.history
                    else minute_series(2 + k, market, code))
        try:
            s.send(out)  # a few hundred bytes: the socket takes them at once
        except OSError:
            pass
        silent.append(s)
    print(f"{a.clients} silent clients connected in {time.monotonic() - start:.2f} s")
    prober.join()
    worst, missed, asked, peak_rss = result["worst"], result["missed"], result["asked"], result["rss"]
    print(f"probe: {asked} requests, slowest answer {worst * 1000:.0f} ms, {missed} missed")
    print(f"server RSS: highest sampled {peak_rss:.0f} MB, peak (VmHWM) {rss_mb(a.pid, 'VmHWM'):.0f} MB")
    for s in silent:
        s.close()
    probe.close()


if __name__ == "__main__":
    main()
