#!/usr/bin/python3
# Sends FILE to the printer URI as a Print-Job of TYPE whose document stops after its first
# KEEP bytes: the HTTP request announces the whole length, the client sends KEEP bytes of the
# document and closes its side, as a client that crashed mid-upload, or with --stall keeps its
# connection open without sending more, as one that hangs. Prints the response's job-id.
#   send-cut.py [--stall] HOST PORT PATH TYPE FILE KEEP
import socket, struct, sys

stall = sys.argv[1] == "--stall"
args = sys.argv[2:] if stall else sys.argv[1:]
host, port, path, doc_type, name, keep = args[0], int(args[1]), *args[2:5], int(args[5])
document = open(name, "rb").read()


def attr(tag, key, value):
    key, value = key.encode(), value.encode()
    return struct.pack(">BH", tag, len(key)) + key + struct.pack(">H", len(value)) + value


ipp = struct.pack(">BBHI", 2, 0, 0x0002, 1) + b"\x01"
ipp += attr(0x47, "attributes-charset", "utf-8")
ipp += attr(0x48, "attributes-natural-language", "en")
ipp += attr(0x45, "printer-uri", "ipp://%s:%d%s" % (host, port, path))
ipp += attr(0x42, "requesting-user-name", "test")
ipp += attr(0x49, "document-format", doc_type)
ipp += b"\x03"
head = ("POST %s HTTP/1.1\r\nHost: %s:%d\r\nContent-Type: application/ipp\r\n"
        "Content-Length: %d\r\n\r\n" % (path, host, port, len(ipp) + len(document))).encode()
with socket.create_connection((host, port), timeout=60) as s:
    s.sendall(head + ipp + document[:keep])
    if not stall:
        s.shutdown(socket.SHUT_WR)
    reply = b""
    while b"\r\n\r\n" not in reply and (chunk := s.recv(65536)):
        reply += chunk
    head, _, body = reply.partition(b"\r\n\r\n")
    length = [int(line.split(b":")[1]) for line in head.split(b"\r\n")
              if line.lower().startswith(b"content-length:")]
    while length and len(body) < length[0] and (chunk := s.recv(65536)):
        body += chunk
at = body.find(b"\x21\x00\x06job-id\x00\x04")
print(struct.unpack(">i", body[at + 11:at + 15])[0] if at >= 0 else "none")
