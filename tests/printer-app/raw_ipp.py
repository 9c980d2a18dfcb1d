# IPP requests written byte for byte, for the printer application's checks that send what no
# IPP client library would: cut-short documents, hostile values, nesting no client needs.
import socket, struct


def attr(tag, key, value):
    """One attribute: value tag, name and value, each length first; value bytes, str or int."""
    key = key.encode()
    if isinstance(value, int):
        value = struct.pack(">i", value)
    elif isinstance(value, str):
        value = value.encode()
    return struct.pack(">BH", tag, len(key)) + key + struct.pack(">H", len(value)) + value


def request(operation, host, port, path):
    """The start of a request: its header and the three attributes every one carries."""
    return (struct.pack(">BBHI", 2, 0, operation, 1) + b"\x01"
            + attr(0x47, "attributes-charset", "utf-8")
            + attr(0x48, "attributes-natural-language", "en")
            + attr(0x45, "printer-uri", "ipp://%s:%d%s" % (host, port, path)))


def http_head(host, port, path, length):
    return ("POST %s HTTP/1.1\r\nHost: %s:%d\r\nContent-Type: application/ipp\r\n"
            "Content-Length: %d\r\n\r\n" % (path, host, port, length)).encode()


def read_reply(s):
    """The HTTP answer on socket s: (head, body), the body as long as Content-Length says."""
    reply = b""
    while b"\r\n\r\n" not in reply and (chunk := s.recv(65536)):
        reply += chunk
    head, _, body = reply.partition(b"\r\n\r\n")
    length = [int(line.split(b":")[1]) for line in head.split(b"\r\n")
              if line.lower().startswith(b"content-length:")]
    while length and len(body) < length[0] and (chunk := s.recv(65536)):
        body += chunk
    return head, body


def post(host, port, path, ipp, timeout=30):
    """Sends the whole request ipp and answers (head, body)."""
    with socket.create_connection((host, port), timeout=timeout) as s:
        s.sendall(http_head(host, port, path, len(ipp)) + ipp)
        return read_reply(s)
