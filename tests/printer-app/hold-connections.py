# Clients that hold connections as a hostile client would, for check-access: a request head or an
# IPP request's attributes sent a byte at a time, and many connections left idle.
#   hold-connections.py slow-head HOST PORT GAP   the seconds until the server cut the connection
#                                                 off ("open" after 60 s)
#   hold-connections.py slow-attributes HOST PORT GAP
#                                                 the same for a whole head, then the attributes
#   hold-connections.py idle HOST PORT N DIR [SOURCE...]
#                                                 N idle connections (from each SOURCE address):
#                                                 "refused K" in DIR/refused once it is known,
#                                                 held until DIR/done appears
import os, select, socket, sys, time

import raw_ipp


def slow_head(host, port, gap, attributes=False):
    s = socket.create_connection((host, port))
    start = time.monotonic()
    if attributes:
        # Get-Printer-Attributes, its head whole at once, then a long user name a byte at a time.
        name = b"requesting-user-name"
        ipp = (raw_ipp.request(0x000B, host, port, "/ipp/print/label")
               + bytes([0x42]) + len(name).to_bytes(2, "big") + name + (4000).to_bytes(2, "big"))
        s.sendall(raw_ipp.http_head(host, port, "/ipp/print/label", len(ipp) + 4001) + ipp)
    else:
        s.sendall(b"GET / HTTP/1.1\r\n")
    while time.monotonic() - start < 60:
        readable, _, _ = select.select([s], [], [], gap)
        if readable:
            try:
                if not s.recv(65536):
                    break
            except OSError:
                break
            continue
        try:
            s.sendall(b"X")
        except OSError:
            break
    else:
        print("open")
        return
    print("%.1f" % (time.monotonic() - start))


def idle(host, port, count, folder, sources):
    conns = [socket.create_connection((host, port), source_address=(source, 0) if source else None)
             for source in sources or [None] for _ in range(count)]
    count = len(conns)
    # A refused connection is answered or closed at once; one taken stays silent.
    deadline = time.monotonic() + 3
    refused = set()
    while time.monotonic() < deadline and len(refused) < count:
        readable, _, _ = select.select([c for c in conns if c not in refused], [], [], 0.2)
        for c in readable:
            try:
                c.recv(65536)
            except OSError:
                pass
            refused.add(c)
    with open(os.path.join(folder, "refused.part"), "w") as out:
        out.write("refused %d\n" % len(refused))
    os.rename(os.path.join(folder, "refused.part"), os.path.join(folder, "refused"))
    stop = time.monotonic() + 30
    while time.monotonic() < stop and not os.path.exists(os.path.join(folder, "done")):
        time.sleep(0.1)


if sys.argv[1] in ("slow-head", "slow-attributes"):
    slow_head(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), sys.argv[1] == "slow-attributes")
else:
    idle(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6:])
