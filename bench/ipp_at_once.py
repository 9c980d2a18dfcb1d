#!/usr/bin/python3
"""Sends IPP requests to printers all at once, from threads of one process, and returns once every
one is answered: the requests cost the server what they cost it, without one client process
each, and reach every printer within a moment of one another. It first prints the time it
starts sending, on the monotonic clock (CLOCK_MONOTONIC, as the virtual printer's traces).

    ipp_at_once.py HOST PORT print FILE COUNT PRINTER...   COUNT Print-Jobs of FILE (a PNG) each
    ipp_at_once.py HOST PORT resume PRINTER...             a Resume-Printer each"""
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "printer-app"))
import raw_ipp  # noqa: E402

PRINT_JOB, RESUME_PRINTER = 0x0002, 0x0011
host, port, what = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if what == "print":
    document = open(sys.argv[4], "rb").read()
    count, printers = int(sys.argv[5]), sys.argv[6:]
elif what == "resume":
    count, printers = 1, sys.argv[4:]
else:
    sys.exit("ipp_at_once: print or resume, not %r" % what)
failures = []


def send(printer):
    resource = "/ipp/print/" + printer
    if what == "print":
        ipp = (raw_ipp.request(PRINT_JOB, host, port, resource)
               + raw_ipp.attr(0x42, "requesting-user-name", "bench")
               + raw_ipp.attr(0x49, "document-format", "image/png") + b"\x03" + document)
    else:
        ipp = (raw_ipp.request(RESUME_PRINTER, host, port, resource)
               + raw_ipp.attr(0x42, "requesting-user-name", "bench") + b"\x03")
    head, body = raw_ipp.post(host, port, resource, ipp, timeout=120)
    if not head.startswith(b"HTTP/1.1 200") or len(body) < 4 or body[2:4] != b"\x00\x00":
        failures.append((printer, head.split(b"\r\n", 1)[0], body[2:4]))


threads = [threading.Thread(target=send, args=(printer,))
           for printer in printers for _ in range(count)]
print("%.6f" % time.monotonic(), flush=True)
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
if failures:
    sys.exit("ipp_at_once: %d refused, e.g. %r" % (len(failures), failures[0]))
