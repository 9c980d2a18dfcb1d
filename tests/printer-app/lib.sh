# Shared by the printer application's tests: sourced with BUILD_DIR as $1 and the test's name in
# $test_name. Makes the test's own folder ($work, removed at exit), runs everything it starts as
# an unprivileged user when the test runs as root (as root, PAPPL would put its socket under /run
# and its certificates under /etc), and stops what it started by process id.
# Exits 77 (skipped) when that user cannot reach the build tree.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
app="$build/printer-app/inkless-printer-app"
vp="$build/tools/virtual-printer/inkless-virtual-printer"
work=$(mktemp -d)
pids=()
mounts=()  # file systems a test mounted in $work, unmounted before $work goes
ours() {  # PID: whether the process is still this shell's child. One that has ended and been
  # reaped leaves its number free: on a busy machine (pid_max 32768) it soon belongs to another
  # check's server or printer, which a kill by number would stop.
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  local fields=(${stat##*) })  # after the command's name, which may hold spaces
  [ "${fields[1]}" = "$$" ]
}
cleanup() {
  local status=${1:-$?}  # the status the check ends with, or the one given
  # A process the check stopped (SIGSTOP) takes its TERM only once continued: without the CONT
  # a check that fails while a printer is stopped waits here until its time-out.
  for pid in "${pids[@]}"; do ! ours "$pid" || { kill "$pid" && kill -CONT "$pid"; } 2>/dev/null || true; done
  wait 2>/dev/null || true
  for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null || true; done
  [ -n "${INKLESS_KEEP_TEST_FILES:-}" ] && return
  # A failed check keeps its server's log and files in the build tree, for whoever looks next.
  if [ "$status" != 0 ] && [ "$status" != 77 ]; then
    local kept="$build/test-failures/$test_name"
    rm -rf "$kept" && mkdir -p "$build/test-failures" && cp -a "$work" "$kept" 2>/dev/null &&
      echo "$test_name: its server's log and files are kept in $kept" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$test_name: $*" >&2
  [ -f "$work/app.log" ] && grep -av '^D' "$work/app.log" | tail -n 20 >&2
  exit 1
}

as_user=()
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  chown 65534:65534 "$work"
fi
if ! "${as_user[@]}" "$app" --version >/dev/null 2>&1; then
  echo "$test_name: the build tree is out of an unprivileged user's reach; skipped"
  exit 77
fi
export TMPDIR="$work" HOME="$work"
# No check asks the machine's own BlueZ: one that offers Bluetooth printers starts a bus of its own.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus"

free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for_port() {  # PORT: until something listens there (10 s at most)
  for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return; sleep 0.1; done
  fail "nothing listens on port $1"
}

start_printer() {  # NAME ARGS...: a virtual printer; its terminal's path in $work/NAME.port
  local name=$1
  shift
  "${as_user[@]}" "$vp" --out "$work/$name" --trace "$work/$name.trace" "$@" \
    >"$work/$name.port" 2>"$work/$name.log" &
  local pid=$!
  pids+=($pid)
  # Until it says its port or ends: on a machine busy with other tests it may take seconds.
  for _ in $(seq 600); do
    [ -s "$work/$name.port" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$work/$name.port" ] || fail "virtual printer $name did not start: $(cat "$work/$name.log")"
}

idle_port() {  # a pseudo-terminal held open, for printers that never print: its device URI in
  # $idle (a character device that is no port, such as /dev/null, is no printer's device)
  "${as_user[@]}" /usr/bin/python3 -c 'import os, signal
master, port = os.openpty()
print(os.ttyname(port), flush=True)
signal.pause()' >"$work/idle.port" &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/idle.port" ] && break; sleep 0.1; done
  [ -s "$work/idle.port" ] || fail "no pseudo-terminal for the printers that never print"
  idle="inkless-serial://$(head -n 1 "$work/idle.port")"
}

start_app() {  # [-o OPTION...]: the server on a free port, $port, with its files in $work
  local attempt
  # A port free when chosen may be another check's by the time this server binds it (the server
  # then ends, saying so): another port is tried. Whether this server listens is read from the
  # socket's owner, not from the port, which another server may answer.
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    "${as_user[@]}" "$app" server -o server-port="$port" -o listen-hostname=localhost \
      -o spool-directory="$work/spool" -o log-file="$work/app.log" -o log-level=debug \
      -o state-file="$work/state.conf" "$@" >"$work/app.out" 2>&1 &
    app_pid=$!
    pids+=($app_pid)
    for _ in $(seq 300); do
      if ss -Hltnp "sport = :$port" 2>/dev/null | grep -q "pid=$app_pid,"; then
        system="ipp://127.0.0.1:$port/ipp/system"
        return
      fi
      kill -0 "$app_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "the server did not listen on port $port within 30 s"
    wait "$app_pid" 2>/dev/null || true
    grep -q "Address already in use" "$work/app.out" ||
      fail "the server did not start: $(grep -av '^[DIW] \[' "$work/app.out" | tail -n 20)"
  done
  fail "the server found no free port in $attempt tries"
}

stop_app() {  # the server start_app started, with TERM, as a service manager would: it ends with 0
  local status=0
  kill -TERM "$app_pid"
  for _ in $(seq 150); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      wait "$app_pid" || status=$?
      [ "$status" = 0 ] ||
        fail "the server ended with status $status at TERM: $(grep -av '^[DIW] \[' "$work/app.out" | tail -n 30)"
      return 0
    fi
    sleep 0.2
  done
  fail "the server did not stop within 30 s of TERM"
}

ipp() {  # URI TEST [ipptool options...]
  local uri=$1 test=$2
  shift 2
  ipptool -t "$@" "$uri" "$here/$test" >"$work/ipptool.out" 2>&1 ||
    fail "$test on $uri: $(cat "$work/ipptool.out")"
}

add_printer() {  # NAME DRIVER DEVICE_URI: the new printer's id in $printer_id
  ipp "$system" create-printer.test -d name="$1" -d driver="$2" -d device_uri="$3"
  printer_id=$(awk '/printer-id \(integer\)/ { print $4; exit }' "$work/ipptool.out")
}

submit() {  # PRINTER FILE [TYPE]: submits the file and prints the new job's id
  local out="$work/submit-$BASHPID.out"
  ipptool -t -d filetype="${3:-image/png}" -f "$2" "ipp://127.0.0.1:$port/ipp/print/$1" \
    "$here/submit.test" >"$out" 2>&1 || fail "could not submit $2: $(cat "$out")"
  awk '/job-id \(integer\)/ { print $4; exit }' "$out"
}

ends() {  # PRINTER JOB STATE: waits until the job ends, in STATE (7, 8 or 9)
  ipp "ipp://127.0.0.1:$port/ipp/print/$1" job-ends.test -d job_id="$2" -d state="$3"
}

reaches() {  # PRINTER JOB STATE: waits until the job is in STATE (5 processing ...)
  ipp "ipp://127.0.0.1:$port/ipp/print/$1" job-reaches.test -d job_id="$2" -d state="$3"
}

write_png() {  # FILE WIDTH HEIGHT GRAY: an 8-bit gray PNG at 203 dpi, each pixel's gray the
  # Python expression GRAY of x and y
  /usr/bin/python3 - "$@" <<'PY'
import struct, sys, zlib
path, w, h, gray = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), eval("lambda x, y: " + sys.argv[4])
if sys.argv[4].isdigit():  # one gray: the rows made at once, however large
    rows = (b"\0" + bytes([int(sys.argv[4])]) * w) * h
else:
    rows = b"".join(b"\0" + bytes(gray(x, y) for x in range(w)) for y in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
open(path, "wb").write(
    b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0))
    + chunk(b"pHYs", struct.pack(">IIB", 7992, 7992, 1))
    + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
}

make_label_png() {  # FILE: a 320 x 240 checkerboard of 20-pixel squares, for a 40 x 30 mm label
  write_png "$1" 320 240 '0 if (x // 20 + y // 20) % 2 else 255'
}

need_cups() {  # exits 77 (skipped) unless CUPS's server and tools are there and this is root
  for tool in cupsd lpadmin lp; do
    command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin command -v "$tool" >/dev/null || {
      echo "$test_name: $tool is not installed; skipped"
      exit 77
    }
  done
  PATH=$PATH:/usr/sbin
  if [ "$(id -u)" != 0 ]; then
    echo "$test_name: CUPS's server needs root to run its filters as another user; skipped"
    exit 77
  fi
}

cups_queue_ready() {  # NAME: until CUPS has loaded the PPD that "lpadmin -m everywhere" makes
  # for the queue NAME; lpadmin returns before it is made, in the background, and a job sent in
  # between is aborted "Unable to convert file 0 to printable format".
  local loads="load_ppd: Loading $cups/ppd/$1.ppd"
  for _ in $(seq 300); do
    [ "$(grep -c -F "$loads" "$cups/log/error_log" 2>/dev/null)" -ge 2 ] && return
    sleep 0.1
  done
  fail "CUPS did not make the queue $1's PPD: $(grep -F "$1: " "$cups/log/error_log" | tail -n 3)"
}
start_cups() {  # a CUPS server of the test's own in $work/cups on 127.0.0.1, named by CUPS_SERVER;
  # in the network namespace whose command prefix is in $cups_host (ip netns exec NS), if set.
  # CUPS's programs, with this build's filter beside the installed ones.
  cups=$work/cups
  mkdir -p "$cups"/{bin/filter,spool,cache,state,log,ppd,ssl} "$cups/tmp"
  chmod 1777 "$cups/tmp"
  for dir in /usr/lib/cups/*; do [ "$(basename "$dir")" = filter ] || ln -s "$dir" "$cups/bin/"; done
  ln -s /usr/lib/cups/filter/* "$cups/bin/filter/"
  install -m 755 "$build/printer-app/inkless-rastertourf" "$cups/bin/filter/"
  cp "$here/../../printer-app/cups/inkless.convs" "$cups/"
  cups_port=$(free_port)
  cat >"$cups/cups-files.conf" <<CONF
ServerRoot $cups
ServerBin $cups/bin
DataDir /usr/share/cups
RequestRoot $cups/spool
TempDir $cups/tmp
CacheDir $cups/cache
StateDir $cups/state
AccessLog $cups/log/access_log
ErrorLog $cups/log/error_log
PageLog $cups/log/page_log
User nobody
Group nogroup
SystemGroup root
FileDevice No
CONF
  cat >"$cups/cupsd.conf" <<CONF
Listen 127.0.0.1:$cups_port
LogLevel debug
WebInterface No
Browsing Off
BrowseLocalProtocols none
DefaultAuthType None
DefaultPolicy local
<Policy local>
  <Limit All>
    Order allow,deny
    Allow from 127.0.0.1
  </Limit>
</Policy>
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
CONF
  local host=(${cups_host:-})
  "${host[@]}" cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" >"$work/cupsd.out" 2>&1 &
  pids+=($!)
  if [ -n "${cups_host:-}" ]; then
    for _ in $(seq 100); do
      "${host[@]}" bash -c "exec 3<>/dev/tcp/127.0.0.1/$cups_port" 2>/dev/null && break
      sleep 0.1
    done
  else
    wait_for_port "$cups_port"
  fi
  export CUPS_SERVER=127.0.0.1:$cups_port
}
