#!/usr/bin/env bash
# End to end in the sandbox: the real program, started with protection stored as on and
# a block list present, switches protection on by itself; /etc/hosts then holds the
# protected form byte for byte; a request to a listed host on port 80 gets the reply of
# each ServerMode; a connection from 127.0.0.2 gets nothing and is not counted; the ad
# count is saved at exit and the neutral hosts file is written.
# Usage: tests/e2e/protection_sandbox.sh [program [output folder]]   (exit 77: no namespaces here)
# The output folder gets a folder per ServerMode with the program's output.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ "${1:-}" != "--inside" ]; then
    bin=$(realpath "${1:-$root/build/default/src/app/marlowen}")
    seed=$(mktemp -d)
    trap 'rm -rf "$seed"' EXIT
    # Listed hosts; one entry maps a host elsewhere, which the program must not pass on.
    printf '# e2e block list\r\n127.0.0.1 ads.example.test\r\n10.1.2.3 bank.example.test\r\n127.0.0.1 track.example.test\r\n' >"$seed/mlw_hosts.dat"
    printf '<p>e2e, two lines</p>\r\n<p>end</p>\r\n' >"$seed/mlw_html.dat"
    cp "$(dirname "$bin")/mlw_img.dat" "$seed/"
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
        out=()
        [ -z "${2:-}" ] || out=(--out "$2/mode-$mode")
        status=0
        "$root/tools/sandbox.sh" --no-tray "${out[@]}" -- \
            bash "$here/protection_sandbox.sh" --inside "$mode" "$bin" "$seed" || status=$?
        [ $status -eq 77 ] && exit 77
        [ $status -eq 0 ] || failed=1
    done
    exit $failed
fi

# Inside the sandbox: the program in a program directory of its own, with the seeds.
prog=$SANDBOX_DIR/program
mkdir -p "$prog" "$XDG_CONFIG_HOME/marlowen"
cp "$3" "$prog/marlowen"
cp "$4/mlw_hosts.dat" "$4/mlw_html.dat" "$4/mlw_img.dat" "$prog/"
cp "$4/registry.reg" "$XDG_CONFIG_HOME/marlowen/"
"$prog/marlowen" >"$SANDBOX_OUT/marlowen.log" 2>&1 &
MLW_PID=$!
trap 'kill -KILL "$MLW_PID" 2>/dev/null' EXIT
mode=$2
fail() { echo "FAIL: $*"; exit 1; }
# The sandbox's hosts file holds two lines of the machine's own, kept below the marker.
expected_hosts=$(printf '# e2e block list\r\n127.0.0.1 ads.example.test\r\n127.0.0.1 bank.example.test\r\n127.0.0.1 track.example.test\r\n\r\n127.0.0.1 localhost\r\n%s\r\n127.0.0.1\tlocalhost\r\n::1\tlocalhost ip6-localhost ip6-loopback\r\n' "# Marlowen: the lines below are this machine's own and are kept" | od -An -tx1)

for _ in $(seq 100); do
    [ "$(od -An -tx1 /etc/hosts)" = "$expected_hosts" ] && break
    sleep 0.1
done
[ "$(od -An -tx1 /etc/hosts)" = "$expected_hosts" ] || fail "protected hosts file differs: $(od -c /etc/hosts | head)"
echo "ok: /etc/hosts holds the protected form byte for byte"

case $mode in
1) cp "$prog/mlw_img.dat" "$SANDBOX_DIR/expected" ;;
2) printf '<html><body bgcolor=#FF0000></html>\r\n' >"$SANDBOX_DIR/expected" ;;
3) printf '<p>e2e, two lines</p>\r\n<p>end</p>\r\n' >"$SANDBOX_DIR/expected" ;;
esac
for host in ads.example.test bank.example.test track.example.test; do
    curl --http0.9 -s -o "$SANDBOX_DIR/reply" "http://$host/banner.gif" || fail "curl $host: $?"
    cmp -s "$SANDBOX_DIR/reply" "$SANDBOX_DIR/expected" || fail "reply from $host differs ($(wc -c <"$SANDBOX_DIR/reply") bytes)"
done
echo "ok: three requests got the mode $mode reply ($(wc -c <"$SANDBOX_DIR/expected") bytes)"

curl --http0.9 -s --interface 127.0.0.2 -o "$SANDBOX_DIR/other" http://127.0.0.1/ 2>/dev/null
[ ! -s "$SANDBOX_DIR/other" ] || fail "127.0.0.2 got $(wc -c <"$SANDBOX_DIR/other") bytes"
echo "ok: 127.0.0.2 got nothing"

kill -TERM "$MLW_PID"
for _ in $(seq 100); do kill -0 "$MLW_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$MLW_PID" 2>/dev/null && fail "the program did not end on SIGTERM"
grep -q '"Ad_Count"="8"' "$XDG_CONFIG_HOME/marlowen/registry.reg" ||
    fail "Ad_Count not 5 + 3: $(grep Ad_Count "$XDG_CONFIG_HOME/marlowen/registry.reg")"
echo "ok: Ad_Count 8 saved at exit"
[ "$(od -An -tx1 /etc/hosts)" = "$(printf '# Marlowen\r\n127.0.0.1 localhost\r\n%s\r\n127.0.0.1\tlocalhost\r\n::1\tlocalhost ip6-localhost ip6-loopback\r\n' "# Marlowen: the lines below are this machine's own and are kept" | od -An -tx1)" ] ||
    fail "no neutral hosts file after exit"
echo "ok: neutral hosts file after exit"
