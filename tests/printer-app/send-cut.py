#!/usr/bin/python3
# Sends FILE to the printer URI as a Print-Job of TYPE whose document stops after its first
# KEEP bytes: the HTTP request announces the whole length, the client sends KEEP bytes of the
# document and closes its side, as a client that crashed mid-upload. Prints the response's job-id.
#   send-cut.py HOST PORT PATH TYPE FILE KEEP
import socket, struct, sys

host, port, path, doc_type, name, keep = sys.argv[1], int(sys.argv[2]), *sys.argv[3:6], int(sys.argv[6])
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
with socket.create_connection((host, port), timeout=30) as s:
    s.sendall(head + ipp + document[:keep])
    s.shutdown(socket.SHUT_WR)
    reply = b""
    while chunk := s.recv(65536):
        reply += chunk
body = reply.split(b"\r\n\r\n", 1)[1] if b"\r\n\r\n" in reply else b""
at = body.find(b"\x21\x00\x06job-id\x00\x04")
print(struct.unpack(">i", body[at + 11:at + 15])[0] if at >= 0 else "none")
