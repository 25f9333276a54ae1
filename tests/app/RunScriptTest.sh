#!/usr/bin/env bash
# scripts/run points the home's settings at the server it starts. The settings file it
# rewrites keeps its mode (0600 guards the remembered password in it) and owner; one it
# cannot rewrite (behind a link, on a disk that takes nothing) is told in one line, and
# Tarrow still starts. (The file became 0644 for the run; the unwritable one stopped the
# script with a Python traceback before Tarrow started.)
#
# Usage: RunScriptTest.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
root=$1
build=$2
scratch=$(mktemp -d)
trap '[ -n "${KEEP_SCRATCH:-}" ] || rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

settings='<?xml version="1.0" encoding="gb2312"?>
<config><system><host address="10.0.0.1" port="7000" username="me" userpwd="c2VjcmV0" rempwd="1"/></system></config>'

# Runs scripts/run on the home $1 until its screenshot, its output in $2.out and $2.err;
# more words before it (a mount namespace, say) come first. Its exit status is the run's.
run_in() {
  local home=$1 log=$2
  shift 2
  "$@" env TARROW_HOME="$home" TARROW_BUILD_DIR="$build" TARROW_DATASERVER_PORT=0 \
    XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=offscreen "$root/scripts/run" --screenshot "$log.png" --screenshot-delay 300 \
    >"$log.out" 2>"$log.err"
}

# -- a plain settings file, owner-only --
home=$scratch/plain
mkdir -p "$home"
printf '%s\n' "$settings" >"$home/appconfig.xml"
chmod 0600 "$home/appconfig.xml"
if ! run_in "$home" "$scratch/plain"; then
  fail "scripts/run failed on a plain settings file"; cat "$scratch/plain.err" >&2
fi
port=$(sed -n 's/^tarrow-dataserver is listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$scratch/plain.out")
[ -n "$port" ] || fail "no server port in the output"
mode=$(stat -c %a "$home/appconfig.xml")
[ "$mode" = 600 ] || fail "the settings file is $mode after the run, not 600"
grep -q "port=\"$port\"" "$home/appconfig.xml" || fail "the settings were not pointed at the server"
grep -q 'userpwd="c2VjcmV0"' "$home/appconfig.xml" || fail "the remembered password is gone"
[ -s "$scratch/plain.png" ] || fail "Tarrow did not start (no screenshot)"
leftover=$(find "$home" -maxdepth 1 -name '.appconfig.xml.*')
[ -z "$leftover" ] || fail "left behind: $leftover"

# -- settings behind a link on a disk that takes nothing --
home=$scratch/linked
disk=$scratch/disk
mkdir -p "$home" "$disk"
printf '%s\n' "$settings" >"$disk/appconfig.xml"
chmod 0644 "$disk/appconfig.xml"
ln -s "$disk/appconfig.xml" "$home/appconfig.xml"
before=$(cat "$disk/appconfig.xml")
if [ "$(id -u)" -eq 0 ]; then
  # Root writes whatever the permissions say: the disk is made read-only for this run alone.
  readonly_disk=(unshare -m --propagation private sh -c
    'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"' "$disk")
else
  chmod a-w "$disk"
  readonly_disk=()
fi
status=0
run_in "$home" "$scratch/linked" "${readonly_disk[@]}" || status=$?
chmod u+w "$disk"
[ "$status" -eq 0 ] || { fail "scripts/run ended with $status"; cat "$scratch/linked.err" >&2; }
[ -s "$scratch/linked.png" ] || fail "Tarrow did not start (no screenshot)"
! grep -q Traceback "$scratch/linked.err" || fail "a Python traceback: $(cat "$scratch/linked.err")"
told=$(grep -c "^scripts/run: cannot point $home/appconfig.xml at the server" "$scratch/linked.err" || true)
[ "$told" -eq 1 ] || { fail "not told in one line"; cat "$scratch/linked.err" >&2; }
[ "$(cat "$disk/appconfig.xml")" = "$before" ] || fail "the settings at the link's end changed"
[ -L "$home/appconfig.xml" ] || fail "the link is gone"

exit "$failed"
