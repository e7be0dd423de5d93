#!/usr/bin/env python3
"""Whole-process start to home screen, the memory it holds with the home
screen shown and its peak memory.

Runs the program in an 80x25 pseudo-terminal in a folder holding LOG.DAT and
CLIENT.DAT, times from the start of the process until the home screen's
total line is drawn, reads its resident memory, then presses Esc and takes
its peak resident memory. Prints the median of the runs (and each run).

    bench/home_start.py BILLHOUR_BINARY FOLDER [RUNS]
"""
import fcntl
import os
import pty
import resource
import select
import statistics
import struct
import sys
import termios
import time


def one_run(binary, folder):
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.environ["TERM"] = "xterm"
        os.execv(binary, [binary])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    seen = b""
    drawn = None
    while drawn is None:
        r, _, _ = select.select([fd], [], [], 30)
        if not r:
            raise SystemExit("no home screen within 30 s")
        try:
            seen += os.read(fd, 65536)
        except OSError:
            raise SystemExit("the program ended before its home screen")
        if b"TOTAL" in seen and (b"to delete" in seen):
            drawn = time.monotonic() - start
    time.sleep(0.2)
    with open("/proc/%d/status" % pid) as f:
        shown = [int(l.split()[1]) / 1024.0 for l in f if l.startswith("VmRSS:")][0]
    os.write(fd, b"\x1b")
    while True:
        try:
            if not os.read(fd, 65536):
                break
        except OSError:
            break
    _, status, usage = os.wait4(pid, 0)
    os.close(fd)
    return drawn * 1000.0, shown, usage.ru_maxrss / 1024.0


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    binary, folder = os.path.abspath(sys.argv[1]), sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    one_run(binary, folder)  # warm the page cache (and bring the key up to date)
    times, rss, peak = [], [], []
    for _ in range(runs):
        t, m, p = one_run(binary, folder)
        times.append(t)
        rss.append(m)
        peak.append(p)
    print("start to home screen, ms: median %.1f  (%s)" %
          (statistics.median(times), " ".join("%.0f" % t for t in times)))
    print("memory, home screen shown, MB: median %.1f  (%s)" %
          (statistics.median(rss), " ".join("%.0f" % m for m in rss)))
    print("peak memory, MB:          median %.1f  (%s)" %
          (statistics.median(peak), " ".join("%.0f" % m for m in peak)))
    print("load average: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
