# Previews sent at once by CLIENTS clients, each a multipart POST to PATH of a text and COUNT
# copies of one uniform RGBA picture of WIDTH x HEIGHT (a few kilobytes, however many pixels):
# prints a line per answer, its status and what it holds: "same" or "other" for a PNG against
# EXPECTED, "retry" for a 503 that says when to come back, "json" for a message, "bad" for
# anything else, or "failed" and why when no answer came.
#   send-previews.py PORT PATH CLIENTS WIDTH HEIGHT COUNT [--text TEXT] [--save FILE]
#                    [--expected FILE]
# (--text "": the pictures alone).
import argparse, json, socket, struct, sys, threading, zlib

sys.path.insert(0, __import__("os").path.dirname(__file__))
import raw_ipp

parser = argparse.ArgumentParser()
parser.add_argument("port", type=int)
parser.add_argument("path")
parser.add_argument("clients", type=int)
parser.add_argument("width", type=int)
parser.add_argument("height", type=int)
parser.add_argument("count", type=int)
parser.add_argument("--text", default="Preview")
parser.add_argument("--save")
parser.add_argument("--expected")
args = parser.parse_args()


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def uniform_png(width, height):
    # The rows compressed one at a time: the same bytes as the whole, without holding it.
    packer = zlib.compressobj(9)
    row = b"\0" + b"\x80\x40\x20\xff" * width
    data = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", data) + chunk(b"IEND", b""))


picture = uniform_png(args.width, args.height)
if args.save:
    open(args.save, "wb").write(picture)
expected = open(args.expected, "rb").read() if args.expected else None

parts = [b'Content-Disposition: form-data; name="text"\r\n\r\n' + args.text.encode()] * bool(args.text)
parts += [b'Content-Disposition: form-data; name="image"; filename="p.png"\r\n'
          b"Content-Type: image/png\r\n\r\n" + picture] * args.count
body = b"".join(b"--XyZ\r\n" + part + b"\r\n" for part in parts) + b"--XyZ--\r\n"
head = ("POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: multipart/form-data; "
        "boundary=XyZ\r\nContent-Length: %d\r\n\r\n" % (args.path, args.port, len(body))).encode()

start = threading.Barrier(args.clients)
answers = []


def client():
    try:
        with socket.create_connection(("127.0.0.1", args.port), timeout=120) as s:
            start.wait()
            s.sendall(head + body)
            reply_head, reply = raw_ipp.read_reply(s)
    except Exception as e:  # an answer that never came is one of the results
        answers.append("failed %s" % e)
        return
    lines = reply_head.decode(errors="replace").split("\r\n")
    status = lines[0].split(" ")[1] if len(lines[0].split(" ")) > 1 else "?"
    fields = {l.split(":", 1)[0].lower(): l.split(":", 1)[1].strip() for l in lines[1:] if ":" in l}
    if status == "200" and fields.get("content-type") == "image/png":
        kind = "same" if reply == expected else "other"
    else:
        try:
            json.loads(reply)["error"]
            kind = "json"
        except Exception:
            kind = "bad"
        if status == "503" and kind == "json" and fields.get("retry-after", "").isdigit():
            kind = "retry"
    answers.append("%s %s" % (status, kind))


threads = [threading.Thread(target=client) for _ in range(args.clients)]
for t in threads:
    t.start()
for t in threads:
    t.join()
print("\n".join(sorted(answers)))
