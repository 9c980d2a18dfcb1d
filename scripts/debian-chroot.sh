# Sourced by the scripts that work in Debian chroots (test-debian13, test-package): the
# machine's own Debian mirror, chroots made with debootstrap and kept under /var/cache/inkless,
# and the system's folders mounted into one for the time a script runs. Needs root.
cache=/var/cache/inkless

# The machine's own Debian mirror: the first deb entry of its apt sources (not its security one).
mirror() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' "$file"
  done
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '$1 == "deb" && $2 !~ /security/ { u = $2; if (u ~ /^\[/) u = $3; print u }' || true
}

fresh_enough() {  # FILE: it exists and is at most a week old
  [ -e "$1" ] && [ -z "$(find "$1" -mtime +7 2>/dev/null)" ]
}

debootstrap_minbase() {  # SUITE ROOT: a minimal system of that release in ROOT (made anew)
  local uri
  scripts/setup debootstrap >/dev/null
  uri=$(mirror | head -n 1)
  [ -n "$uri" ] || { echo "no Debian mirror in this machine's apt sources" >&2; return 1; }
  rm -rf "$2"
  mkdir -p "$(dirname "$2")"
  debootstrap --variant=minbase "$1" "$2" "$uri" >"$2.debootstrap.log" 2>&1 ||
    { tail -n 20 "$2.debootstrap.log" >&2; return 1; }
}

pristine_minbase() {  # SUITE: prints the path of a tarball of a minimal system of that release,
  # made once and kept (made anew when older than a week)
  local tarball="$cache/minbase-$1.tar.gz"
  if ! fresh_enough "$tarball"; then
    echo "making a pristine Debian $1 (minbase) in $tarball" >&2
    debootstrap_minbase "$1" "$cache/minbase-$1.new"
    tar -C "$cache/minbase-$1.new" -czf "$tarball.new" .
    rm -rf "$cache/minbase-$1.new" "$cache/minbase-$1.new.debootstrap.log"
    mv "$tarball.new" "$tarball"
  fi
  echo "$tarball"
}

mounted=()
mount_system() {  # ROOT: /proc, /sys, /dev and /dev/pts of this machine inside it, and its DNS
  local m
  for m in proc sys dev dev/pts; do
    mountpoint -q "$1/$m" || { mount --bind "/$m" "$1/$m"; mounted+=("$1/$m"); }
  done
  cp /etc/resolv.conf "$1/etc/resolv.conf" 2>/dev/null || true
}

release_mounts() {  # what mount_system (and the caller, in $mounted) mounted, last first
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  mounted=()
}

kept_chroot() {  # SUITE: prints the path of the chroot of that release kept for building and
  # testing in ($cache/SUITE, made when missing or older than a week; what is installed in it
  # stays from run to run)
  local root="$cache/$1"
  if [ -x "$root/usr/bin/apt-get" ] && fresh_enough "$root/var/lib/dpkg/status"; then
    echo "using the chroot in $root" >&2
  else
    echo "making a Debian $1 chroot in $root" >&2
    debootstrap_minbase "$1" "$root.new"
    rm -rf "$root"
    mv "$root.new" "$root"
  fi
  echo "$root"
}

remove_root() {  # ROOT: removes a chroot made for one run, never through a mount left in it
  [ -e "$1" ] || return 0
  if awk -v root="$1/" 'index($2 "/", root) == 1 { found = 1 } END { exit !found }' /proc/mounts; then
    echo "not removing $1: something is still mounted in it" >&2
    return 1
  fi
  rm -rf --one-file-system "${1:?}"
}
