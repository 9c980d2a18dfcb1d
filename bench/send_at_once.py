#!/usr/bin/python3
"""Sends COUNT Print-Job requests of FILE (a PNG) to each of the printers named, all at once from
threads of one process, and returns once every one is answered: the submissions cost the
server what they cost it, without one client process each.

    send_at_once.py HOST PORT FILE COUNT PRINTER..."""
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "printer-app"))
import raw_ipp  # noqa: E402

host, port, path, count = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
document = open(path, "rb").read()
failures = []


def send(printer):
    resource = "/ipp/print/" + printer
    ipp = (raw_ipp.request(0x0002, host, port, resource)
           + raw_ipp.attr(0x42, "requesting-user-name", "bench")
           + raw_ipp.attr(0x49, "document-format", "image/png") + b"\x03" + document)
    head, body = raw_ipp.post(host, port, resource, ipp, timeout=120)
    if not head.startswith(b"HTTP/1.1 200") or len(body) < 4 or body[2:4] != b"\x00\x00":
        failures.append((printer, head.split(b"\r\n", 1)[0], body[2:4]))


threads = [threading.Thread(target=send, args=(printer,))
           for printer in sys.argv[5:] for _ in range(count)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
if failures:
    sys.exit("send_at_once: %d refused, e.g. %r" % (len(failures), failures[0]))
