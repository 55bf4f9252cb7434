#!/usr/bin/env bash
# A firm's xrdp server on loopback for the end-to-end tests, in a disposable copy of this system
# (run it through inroot.sh --system, as root), set up as the README tells an administrator:
#
#   xrdphost.sh PORT SESMAN_PORT DISPLAY USER PASSWORD CERT KEY WRITER
#
# makes the account USER with PASSWORD (a terminal code and the firm's password), lists the
# channel KRVRdp in xrdp.ini, and starts xrdp-sesman and xrdp (TLS with CERT and KEY, on
# 127.0.0.1:PORT; sesman on SESMAN_PORT; sessions on Xvnc from display DISPLAY on, which keep
# running while no client is connected). It prints "listening PORT" once xrdp takes
# connections, then reads commands, one a line, and answers each with one line:
#
#   write FILE   WRITER FILE as USER with the session's DISPLAY: "written BYTES" or "failed ..."
#   logins       "logins N": how many clients xrdp has connected to a session so far
#   cut          cuts the clients' TCP connections (ss -K) without a word: "cut"
#   quit         (or the end of input) stops the servers and the sessions
set -euo pipefail

die() { echo "xrdphost: $*" >&2; exit 1; }
[ $# -eq 8 ] || die "usage: $0 PORT SESMAN_PORT DISPLAY USER PASSWORD CERT KEY WRITER"
port=$1 sesman_port=$2 display=$3 user=$4 password=$5 cert=$6 key=$7 writer=$8
[ "$(id -u)" -eq 0 ] || die "must run as root"

id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/sh "$user"
echo "$user:$password" | chpasswd

# What the system's own xrdp left in the copy is not ours.
rm -rf /run/xrdp /var/log/xrdp.log /var/log/xrdp-sesman.log
mkdir -p /run/xrdp

cat >/etc/xrdp/xrdp.ini <<EOF
[Globals]
ini_version=1
fork=true
port=tcp://127.0.0.1:$port
tcp_nodelay=true
security_layer=tls
certificate=$cert
key_file=$key
ssl_protocols=TLSv1.2, TLSv1.3
autorun=Xvnc
allow_channels=true
max_bpp=24
[Logging]
LogFile=/var/log/xrdp.log
LogLevel=INFO
EnableSyslog=false
[Channels]
KRVRdp=true
[Xvnc]
name=Xvnc
lib=libvnc.so
username=ask
password=ask
ip=127.0.0.1
port=-1
EOF

cat >/etc/xrdp/sesman.ini <<EOF
[Globals]
ListenAddress=127.0.0.1
ListenPort=$sesman_port
EnableUserWindowManager=false
DefaultWindowManager=startwm.sh
ReconnectScript=reconnectwm.sh
[Security]
AllowRootLogin=false
MaxLoginRetry=4
AlwaysGroupCheck=false
[Sessions]
X11DisplayOffset=$display
MaxSessions=10
# xrdp 0.10 (Debian 13) gives sessions the displays from the offset to this number only.
MaxDisplayNumber=$((display + 20))
KillDisconnected=false
DisconnectedTimeLimit=0
IdleTimeLimit=0
Policy=Default
[Logging]
LogFile=/var/log/xrdp-sesman.log
LogLevel=INFO
EnableSyslog=false
[Xvnc]
param=Xvnc
param=-bs
param=-nolisten
param=tcp
param=-localhost
param=-dpi
param=96
[Chansrv]
EnableFuseMount=false
FileUmask=077
[ChansrvLogging]
LogLevel=INFO
EnableSyslog=false
[SessionVariables]
PULSE_SCRIPT=/etc/xrdp/pulse/default.pa
EOF

# The session is the ticketing application's: nothing but the programs the tests start in it.
cat >/etc/xrdp/startwm.sh <<'EOF'
#!/bin/sh
exec sleep infinity
EOF
chmod 0755 /etc/xrdp/startwm.sh

pids=()
# The processes below PID, by their numbers: the sessions sesman started (their X server,
# channel server and window manager).
descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1"); do
    echo "$child"
    descendants "$child"
  done
}
stop() {
  local all=()
  for pid in "${pids[@]}"; do all+=("$pid" $(descendants "$pid")); done
  [ ${#all[@]} -eq 0 ] || kill "${all[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap stop EXIT

xrdp-sesman --nodaemon >/var/log/xrdp-sesman.out 2>&1 &
pids+=($!)
xrdp --nodaemon >/var/log/xrdp.out 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  if ss -Hltn "sport = :$port" | grep -q .; then break; fi
  kill -0 "${pids[1]}" 2>/dev/null || { cat /var/log/xrdp.out >&2; die "xrdp ended"; }
  sleep 0.1
done
ss -Hltn "sport = :$port" | grep -q . || die "xrdp does not listen on $port"
echo "listening $port"

while read -r command argument; do
  case "$command" in
  write)
    # The session's display is the X server sesman started for the user; its channel opens
    # once the session's channel server runs. Until then nothing is written, and it is tried
    # again.
    answer=""
    for _ in $(seq 50); do
      session=""
      for pid in $(descendants "${pids[0]}"); do
        session=$(ps -o args= -p "$pid" | sed -n 's/^Xvnc :\([0-9]\+\).*/\1/p')
        [ -z "$session" ] || break
      done
      if [ -z "$session" ]; then
        answer="failed: no session of $user"
      elif answer=$(runuser -u "$user" -- env DISPLAY=":$session" "$writer" "$argument" 2>&1); then
        break
      else
        answer="failed: $(echo "$answer" | tr '\n' ' ')"
        case "$answer" in *"does not open"*) ;; *) break ;; esac
      fi
      sleep 0.2
    done
    echo "$answer"
    ;;
  logins)
    # xrdp 0.9 logs "connected ok" when a client reaches its session; 0.10 logs the session's
    # screen layout instead.
    logins=$(grep -c '\] connected ok$' /var/log/xrdp.log || true)
    [ "$logins" -gt 0 ] || logins=$(grep -c 'Layout from OldServerLayout' /var/log/xrdp.log || true)
    echo "logins $logins"
    ;;
  cut)
    ss -K dst 127.0.0.1 sport = ":$port" >/dev/null 2>&1 || true
    ss -K src 127.0.0.1 dport = ":$port" >/dev/null 2>&1 || true
    echo cut
    ;;
  quit) break ;;
  *) echo "failed: unknown command $command" ;;
  esac
done
