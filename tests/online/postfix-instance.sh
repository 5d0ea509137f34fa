#!/usr/bin/env bash
# A private Postfix on a loopback port, for the mail tests. It accepts mail only for
# the test domain, delivers it into a Maildir below <dir>, and relays nothing.
# Usage: postfix-instance.sh start <dir> <port> [name=value...]
#        postfix-instance.sh stop <dir>
set -euo pipefail
cmd=$1
dir=$(realpath -m "$2")
if [ "$cmd" = stop ]; then
    postfix -c "$dir/etc" stop >/dev/null 2>&1 || true
    exit 0
fi
port=$3
shift 3
mkdir -p "$dir/etc" "$dir/spool" "$dir/lib" "$dir/mail"
chmod 755 "$dir"
chown nobody:nogroup "$dir/mail"
chown postfix "$dir/lib"
cat > "$dir/etc/main.cf" <<CONF
compatibility_level = 3.6
queue_directory = $dir/spool
data_directory = $dir/lib
maillog_file = $dir/maillog
maillog_file_prefixes = $dir
mail_owner = postfix
setgid_group = postdrop
myhostname = mail.test.invalid
mydomain = test.invalid
myorigin = test.invalid
inet_interfaces = loopback-only
inet_protocols = ipv4
mynetworks = 127.0.0.0/8
mydestination =
relayhost =
default_transport = error:relaying disabled
relay_transport = error:relaying disabled
local_transport = error:local delivery disabled
alias_maps =
alias_database =
smtpd_relay_restrictions = reject_unauth_destination
virtual_mailbox_domains = test.invalid
virtual_mailbox_base = $dir/mail
virtual_mailbox_maps = inline:{ hosts@test.invalid=hosts/ }
virtual_uid_maps = static:$(id -u nobody)
virtual_gid_maps = static:$(id -g nobody)
smtputf8_enable = no
biff = no
CONF
for setting in "$@"; do
    echo "$setting" >> "$dir/etc/main.cf"
done
# With postscreen=1 in the arguments the port is guarded by postscreen in front of smtpd.
if grep -q '^postscreen = 1' "$dir/etc/main.cf"; then
    sed -i '/^postscreen = 1/d' "$dir/etc/main.cf"
    front="127.0.0.1:$port inet n - n - 1 postscreen
smtpd     pass  -       -       n       -       -       smtpd"
else
    front="127.0.0.1:$port inet n - n - - smtpd"
fi
cat > "$dir/etc/master.cf" <<CONF
$front
pickup    unix  n       -       n       60      1       pickup
cleanup   unix  n       -       n       -       0       cleanup
qmgr      unix  n       -       n       300     1       qmgr
rewrite   unix  -       -       n       -       -       trivial-rewrite
bounce    unix  -       -       n       -       0       bounce
defer     unix  -       -       n       -       0       bounce
trace     unix  -       -       n       -       0       bounce
verify    unix  -       -       n       -       1       verify
flush     unix  n       -       n       1000?   0       flush
proxymap  unix  -       -       n       -       -       proxymap
anvil     unix  -       -       n       -       1       anvil
scache    unix  -       -       n       -       1       scache
postlog   unix-dgram n  -       n       -       1       postlogd
error     unix  -       -       n       -       -       error
retry     unix  -       -       n       -       -       error
discard   unix  -       -       n       -       -       discard
virtual   unix  -       n       n       -       -       virtual
CONF
postfix -c "$dir/etc" check
postfix -c "$dir/etc" start
