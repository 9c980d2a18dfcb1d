#!/usr/bin/python3
# Sends FILE to the printer URI as a Print-Job of TYPE whose document stops after its first
# KEEP bytes: the HTTP request announces the whole length, the client sends KEEP bytes of the
# document and closes its side, as a client that crashed mid-upload, or with --stall keeps its
# connection open without sending more, as one that hangs. Prints the response's job-id.
#   send-cut.py [--stall] HOST PORT PATH TYPE FILE KEEP
import os, socket, struct, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from raw_ipp import attr, http_head, read_reply, request

stall = sys.argv[1] == "--stall"
args = sys.argv[2:] if stall else sys.argv[1:]
host, port, path, doc_type, name, keep = args[0], int(args[1]), *args[2:5], int(args[5])
document = open(name, "rb").read()

ipp = request(0x0002, host, port, path)
ipp += attr(0x42, "requesting-user-name", "test")
ipp += attr(0x49, "document-format", doc_type)
ipp += b"\x03"
with socket.create_connection((host, port), timeout=60) as s:
    s.sendall(http_head(host, port, path, len(ipp) + len(document)) + ipp + document[:keep])
    if not stall:
        s.shutdown(socket.SHUT_WR)
    head, body = read_reply(s)
at = body.find(b"\x21\x00\x06job-id\x00\x04")
print(struct.unpack(">i", body[at + 11:at + 15])[0] if at >= 0 else "none")
