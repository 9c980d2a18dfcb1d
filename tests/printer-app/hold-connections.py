# Clients that hold connections as a hostile client would, for check-access: a request head sent
# a byte at a time, and many connections left idle.
#   hold-connections.py slow-head HOST PORT GAP   the seconds until the server cut the connection
#                                                 off ("open" after 60 s)
#   hold-connections.py idle HOST PORT N DIR      N idle connections: "refused K" in DIR/refused
#                                                 once it is known, held until DIR/done appears
import os, select, socket, sys, time


def slow_head(host, port, gap):
    s = socket.create_connection((host, port))
    start = time.monotonic()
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


def idle(host, port, count, folder):
    conns = [socket.create_connection((host, port)) for _ in range(count)]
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


if sys.argv[1] == "slow-head":
    slow_head(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]))
else:
    idle(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
