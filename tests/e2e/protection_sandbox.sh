#!/usr/bin/env bash
# End to end in the sandbox: the real program, started with protection stored as on and
# a block list present, switches protection on by itself; /etc/hosts then holds the
# protected form byte for byte; a request to a listed host on port 80 gets the reply of
# each ServerMode; a connection from 127.0.0.2 gets nothing and is not counted; the ad
# count is saved at exit and the neutral hosts file is written.
# Usage: tests/e2e/protection_sandbox.sh [program]   (exit 77: no namespaces here)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ "${1:-}" != "--inside" ]; then
    bin=${1:-$root/build/default/src/app/marlowen}
    unshare --mount --net true 2>/dev/null || unshare --mount --net --map-root-user true \
        2>/dev/null || { echo "no namespaces: skipped"; exit 77; }
    seed=$(mktemp -d)
    trap 'rm -rf "$seed"' EXIT
    # Listed hosts; one entry maps a host elsewhere, which the program must not pass on.
    printf '# e2e block list\r\n127.0.0.1 ads.example.test\r\n10.1.2.3 bank.example.test\r\n127.0.0.1 track.example.test\r\n' >"$seed/mlw_hosts.dat"
    printf '<p>e2e, two lines</p>\r\n<p>end</p>\r\n' >"$seed/mlw_html.dat"
    failed=0
    for mode in 1 2 3; do
        {
            printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Marlowen]\r\n'
            printf '"First_Run"="False"\r\n"Enabled"="True"\r\n"Use_Server"="1"\r\n'
            printf '"Server_Mode"="%s"\r\n"Background"="255"\r\n"Ad_Count"="5"\r\n' "$mode"
            printf '"Pop_Count"="1"\r\n"Clear_IE"="False"\r\n"Version"="1.5"\r\n'
            printf '"Block_Popups"="False"\r\n\r\n'
        } >"$seed/registry.reg"
        echo "== ServerMode $mode"
        "$root/tools/sandbox.sh" --bin "$bin" --reg "$seed/registry.reg" \
            --file "$seed/mlw_hosts.dat" --file "$seed/mlw_html.dat" \
            -- bash "$here/protection_sandbox.sh" --inside "$mode" || failed=1
    done
    exit $failed
fi

mode=$2
fail() { echo "FAIL: $*"; exit 1; }
expected_hosts=$(printf '# e2e block list\r\n127.0.0.1 ads.example.test\r\n127.0.0.1 bank.example.test\r\n127.0.0.1 track.example.test\r\n\r\n127.0.0.1 localhost\r\n' | od -An -tx1)

for _ in $(seq 100); do
    [ "$(od -An -tx1 /etc/hosts)" = "$expected_hosts" ] && break
    sleep 0.1
done
[ "$(od -An -tx1 /etc/hosts)" = "$expected_hosts" ] || fail "protected hosts file differs: $(od -c /etc/hosts | head)"
echo "ok: /etc/hosts holds the protected form byte for byte"

case $mode in
1) cp "$MLW_PROGRAM_DIR/mlw_img.dat" /tmp/expected ;;
2) printf '<html><body bgcolor=#FF0000></html>\r\n' >/tmp/expected ;;
3) printf '<p>e2e, two lines</p>\r\n<p>end</p>\r\n' >/tmp/expected ;;
esac
for host in ads.example.test bank.example.test track.example.test; do
    curl --http0.9 -s -o /tmp/reply "http://$host/banner.gif" || fail "curl $host: $?"
    cmp -s /tmp/reply /tmp/expected || fail "reply from $host differs ($(wc -c </tmp/reply) bytes)"
done
echo "ok: three requests got the mode $mode reply ($(wc -c </tmp/expected) bytes)"

curl --http0.9 -s --interface 127.0.0.2 -o /tmp/other http://127.0.0.1/ 2>/dev/null
[ ! -s /tmp/other ] || fail "127.0.0.2 got $(wc -c </tmp/other) bytes"
echo "ok: 127.0.0.2 got nothing"

kill -TERM "$MLW_PID"
for _ in $(seq 100); do kill -0 "$MLW_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$MLW_PID" 2>/dev/null && fail "the program did not end on SIGTERM"
grep -q '"Ad_Count"="8"' "$MLW_CONFIG_DIR/registry.reg" ||
    fail "Ad_Count not 5 + 3: $(grep Ad_Count "$MLW_CONFIG_DIR/registry.reg")"
echo "ok: Ad_Count 8 saved at exit"
[ "$(od -An -tx1 /etc/hosts)" = "$(printf '# Marlowen\r\n127.0.0.1 localhost\r\n' | od -An -tx1)" ] ||
    fail "no neutral hosts file after exit"
echo "ok: neutral hosts file after exit"
