#!/usr/bin/python3
# Values a client sets that a state file must keep as they are: line breaks, quotes, =, < and >,
# "</Printer>" followed by a printer of the client's choosing, %, and values longer than a line.
#   state-values.py put HOST PORT PRINTER FILE    sets them (jobs, the printer's fields) and
#                                                 keeps what was taken in FILE
#   state-values.py check HOST PORT PRINTER FILE  reads them back; exit 1, saying which, when
#                                                 one differs
import json, os, struct, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from raw_ipp import attr as raw_attr, post, request as start

HOSTILE = [
    'a\n</Printer>\n<Printer id="7" name="evil" did="" uri="inkless-serial:///dev/ttyS0" '
    'driver="niimbot_d110">\nJob id="3" name="x" username="u" format="image/png" state="3"',
    'x state_reasons= name="q" \\ \\" %0A %% =<> # not a comment',
    "cr\rhere\ttab\r\n</Printer>\r",
    "n" * 2100 + "\n<Printer id=8 name=evil2 did= uri=inkless-serial:///dev/ttyS0 driver=niimbot_d110>",
    " leading and trailing spaces ",
    "étiquette ünïcode",
]
USERS = ["u\n</Printer>", 'o"ne\\', "50%25 = 3<4>"]
PRINTER_FIELDS = {  # attribute: value, each taken by Set-Printer-Attributes
    "printer-location": "shelf\n</Printer>\n<Printer id=9 name=evil3 did= uri=x driver=y>\n" + "l" * 900,
    "printer-organization": 'shop "north" \\ %41 = <b>',
    "printer-organizational-unit": "\r\n\t#unit",
}

TAGS = {"name": 0x42, "text": 0x41, "integer": 0x21}


def attr(tag, key, value):
    return raw_attr(TAGS[tag], key, value)


def request(host, port, path, operation, operation_attrs, group=0x02, group_attrs=()):
    ipp = start(operation, host, port, path)
    for a in operation_attrs:
        ipp += attr(*a)
    if group_attrs:
        ipp += bytes([group]) + b"".join(attr(*a) for a in group_attrs)
    ipp += b"\x03"
    head, body = post(host, port, path, ipp)
    return parse(body)


def parse(body):  # (status, {name: first value}) of a response, strings as text
    status = struct.unpack(">H", body[2:4])[0]
    values, at, name = {}, 8, ""
    while at < len(body):
        tag = body[at]
        at += 1
        if tag == 0x03:
            break
        if tag < 0x10:
            continue
        (length,) = struct.unpack(">H", body[at:at + 2])
        key = body[at + 2:at + 2 + length].decode()
        at += 2 + length
        (length,) = struct.unpack(">H", body[at:at + 2])
        value = body[at + 2:at + 2 + length]
        at += 2 + length
        name = key or name
        if key and key not in values:
            values[key] = struct.unpack(">i", value)[0] if tag in (0x21, 0x23) else value.decode("utf-8", "replace")
    return status, values


def put(host, port, printer, file):
    path = "/ipp/print/" + printer
    jobs = []
    for i, name in enumerate(HOSTILE):
        user = USERS[i % len(USERS)]
        status, values = request(host, port, path, 0x0005, [("name", "requesting-user-name", user),
                                                            ("name", "job-name", name)])
        if status >= 0x400:
            sys.exit("Create-Job %r: status 0x%04x %s" % (name[:40], status, values.get("status-message", "")))
        jobs.append({"name": name, "user": user, "id": values["job-id"]})
    status, values = request(host, port, path, 0x0013, [("name", "requesting-user-name", "root")], 0x04,
                             [("text", key, value) for key, value in PRINTER_FIELDS.items()])
    if status >= 0x400:
        sys.exit("Set-Printer-Attributes: status 0x%04x %s" % (status, values.get("status-message", "")))
    json.dump({"jobs": jobs}, open(file, "w"))


def check(host, port, printer, file):
    path = "/ipp/print/" + printer
    kept = json.load(open(file))
    wrong = []
    for job in kept["jobs"]:
        status, values = request(host, port, path, 0x0009, [("integer", "job-id", job["id"]),
                                                            ("name", "requesting-user-name", "root")])
        for key, sent in (("job-name", job["name"]), ("job-originating-user-name", job["user"])):
            if values.get(key) != sent:
                wrong.append("job %d's %s is %r, not %r (status 0x%04x %s)" % (
                    job["id"], key, (values.get(key) or "")[:80], sent[:80], status, values.get("status-message", "")))
    status, values = request(host, port, path, 0x000B, [("name", "requesting-user-name", "root")])
    for key, sent in PRINTER_FIELDS.items():
        if values.get(key) != sent:
            wrong.append("%s is %r, not %r" % (key, values.get(key, "")[:80], sent[:80]))
    if wrong:
        sys.exit("\n".join(wrong))


{"put": put, "check": check}[sys.argv[1]](sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5])
