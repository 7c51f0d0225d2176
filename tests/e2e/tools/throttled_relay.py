#!/usr/bin/python3
"""A serial line of a chosen speed for the tests: two pairs of
pseudo-terminals, their ends linked at LINK_A and LINK_B, and the bytes
between them carried at most RATE bytes a second in each direction, as a
UART carries them (115200 baud is 11,520 B/s, so a ZMODEM send of a 200 KB
file takes some 18 s). What a program writes waits in its pseudo-terminal,
as it would in a port's buffer.

    throttled_relay.py --rate RATE --log LOG LINK_A LINK_B

Each line of LOG is what crossed at once: the seconds since the start, the
direction ("a>b" or "b>a") and the count. The links appear once the line is
there; SIGTERM or SIGINT ends it and removes them. A rate of 0 carries the
bytes as fast as they come.
"""

import argparse
import os
import select
import signal
import sys
import time
import tty


class Direction:
    """One way along the line: bytes read from one master, written to the
    other, no faster than the rate allows."""

    def __init__(self, name, source, target, rate):
        self.name = name
        self.source = source
        self.target = target
        self.rate = rate
        # Bytes that may be carried now: a fiftieth of a second's worth at
        # most, so that the line never bursts beyond its speed.
        self.burst = max(1, rate // 50) if rate else 65536
        self.allowance = float(self.burst)
        self.pending = b""

    def refill(self, elapsed):
        if self.rate:
            self.allowance = min(float(self.burst), self.allowance + elapsed * self.rate)
        else:
            self.allowance = float(self.burst)

    def can_read(self):
        return not self.pending and self.allowance >= 1

    def wait(self):
        """Seconds until a byte may be read again, or None when it may."""
        if self.pending or self.allowance >= 1:
            return None
        return (1 - self.allowance) / self.rate


def make_end(link):
    """A pseudo-terminal in raw mode whose slave is linked at `link`; its
    master, and the slave, held open so that the master never sees the
    line's end while programs open and close it."""
    master, slave = os.openpty()
    tty.setraw(slave)
    os.set_blocking(master, False)
    staged = link + ".new"
    if os.path.lexists(staged):
        os.unlink(staged)
    os.symlink(os.ttyname(slave), staged)
    return master, slave, staged


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rate", type=int, required=True, help="bytes a second each way; 0 for no limit")
    parser.add_argument("--log", required=True)
    parser.add_argument("link_a")
    parser.add_argument("link_b")
    args = parser.parse_args()
    if args.rate < 0:
        parser.error("--rate must be 0 or more")

    running = [True]

    def stop(_signal, _frame):
        running[0] = False

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    master_a, _slave_a, staged_a = make_end(args.link_a)
    master_b, _slave_b, staged_b = make_end(args.link_b)
    log = open(args.log, "w", buffering=1)
    directions = [
        Direction("a>b", master_a, master_b, args.rate),
        Direction("b>a", master_b, master_a, args.rate),
    ]
    # Linked last, so that a link that is there is a line that works.
    os.rename(staged_a, args.link_a)
    os.rename(staged_b, args.link_b)

    start = last = time.monotonic()
    try:
        while running[0]:
            now = time.monotonic()
            for direction in directions:
                direction.refill(now - last)
            last = now
            readers = [d.source for d in directions if d.can_read()]
            writers = [d.target for d in directions if d.pending]
            waits = [w for w in (d.wait() for d in directions) if w is not None]
            timeout = min(waits + [0.5])
            try:
                readable, writable, _ = select.select(readers, writers, [], timeout)
            except InterruptedError:
                continue
            for direction in directions:
                if direction.can_read() and direction.source in readable:
                    try:
                        data = os.read(direction.source, int(direction.allowance))
                    except (BlockingIOError, InterruptedError):
                        data = b""
                    direction.allowance -= len(data)
                    direction.pending += data
                if direction.pending and direction.target in writable:
                    try:
                        written = os.write(direction.target, direction.pending)
                    except (BlockingIOError, InterruptedError):
                        written = 0
                    if written:
                        direction.pending = direction.pending[written:]
                        log.write("%.3f %s %d\n" % (time.monotonic() - start, direction.name, written))
    finally:
        for link in (args.link_a, args.link_b):
            if os.path.islink(link):
                os.unlink(link)
        log.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
