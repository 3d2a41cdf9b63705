#!/usr/bin/env bash
# An installed copy as an ordinary user meets it: `cmake --install` into a
# temporary prefix (files owned by root, tables mode 644), then, as the user
# nobody when run as root, zova-dis lists a ROM the user may read but not
# write, and the window test of the same case runs on the installed tables.
#   tests/reliability/installed-as-user.sh BUILD_DIR WINDOW_TEST_PROGRAM
set -euo pipefail
build=$1
window_tests=$2

prefix=$(mktemp -d /tmp/zova-installed-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
chmod 755 "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for table in 65816.admd 65816.frmt 65816.len 65816.mne; do
    mode=$(stat -c %a "$prefix/bin/$table")
    [ "$mode" = 644 ] || { echo "installed $table has mode $mode, not 644" >&2; exit 1; }
done

home=$prefix/home
mkdir "$home"
# 32 KiB of NOP behind a 512-byte copier header.
head -c 512 /dev/zero >"$home/game.smc"
head -c 32768 /dev/zero | tr '\0' '\352' >>"$home/game.smc"
chmod 444 "$home/game.smc"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$home"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

status=0
"${as_user[@]}" "$prefix/bin/zova-dis" "$home/game.smc" --notation hex >"$prefix/listing.txt" \
    2>"$prefix/errors.txt" || status=$?
if [ "$status" -ne 0 ] || ! grep -q '^00/0000: EA' "$prefix/listing.txt"; then
    echo "zova-dis as the user: exit $status" >&2
    cat "$prefix/errors.txt" >&2
    exit 1
fi
lines=$(grep -c 'NOP' "$prefix/listing.txt")
[ "$lines" -eq 32768 ] || { echo "zova-dis listed $lines NOPs, not 32768" >&2; exit 1; }

ZOVA_INSTALLED_TABLES="$prefix/bin" QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
    "$window_tests" --gtest_filter='WindowAsUser.*'
echo "installed copy: zova-dis and the window work for an ordinary user"
