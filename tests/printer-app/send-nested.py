#!/usr/bin/python3
# Sends the printer URI a Get-Printer-Attributes whose operation group holds a collection nested
# DEPTH levels deep, and prints the HTTP status line of the answer ("closed" when the server
# closed the connection before answering).
#   send-nested.py HOST PORT PATH DEPTH
import socket, struct, sys

host, port, path, depth = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])


def attr(tag, key, value):
    key, value = key.encode(), value.encode()
    return struct.pack(">BH", tag, len(key)) + key + struct.pack(">H", len(value)) + value


ipp = struct.pack(">BBHI", 2, 0, 0x000B, 1) + b"\x01"
ipp += attr(0x47, "attributes-charset", "utf-8")
ipp += attr(0x48, "attributes-natural-language", "en")
ipp += attr(0x45, "printer-uri", "ipp://%s:%d%s" % (host, port, path))
ipp += attr(0x34, "x", "")  # begCollection, then a member holding the next level
ipp += (attr(0x4A, "", "m") + attr(0x34, "", "")) * depth
ipp += attr(0x37, "", "") * (depth + 1)
ipp += b"\x03"
head = ("POST %s HTTP/1.1\r\nHost: %s:%d\r\nContent-Type: application/ipp\r\n"
        "Content-Length: %d\r\n\r\n" % (path, host, port, len(ipp))).encode()
reply = b""
with socket.create_connection((host, port), timeout=60) as s:
    try:
        s.sendall(head + ipp)
    except OSError:
        pass
    try:
        while b"\r\n" not in reply and (chunk := s.recv(4096)):
            reply += chunk
    except OSError:
        pass
print(reply.split(b"\r\n")[0].decode() if reply else "closed")
