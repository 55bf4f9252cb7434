#!/usr/bin/env bash
# A local demonstration of the document road: a remote-desktop server on loopback sends a
# dot-matrix ticket, an invoice and a fiscal-register command over channel "KRVRdp"; the
# workstation side (our control with the real plug-in, run headlessly by `krvdiag connect`)
# prints them to a private CUPS scheduler whose queues capture every job, and starts a stand-in
# fiscal program. Usage: scripts/demo.sh BUILD_DIR   (needs root for the private scheduler)
set -euo pipefail

build=$(realpath "${1:-build}")
stage="$build/stage"
here=$(cd "$(dirname "$0")/.." && pwd)
for program in krvsend krvtestserver krvdiag krvrdpplugin.so; do
  [ -e "$stage/$program" ] || { echo "demo: $stage/$program is missing; run make build" >&2; exit 1; }
done

work=$(mktemp -d /tmp/krvdemo.XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  "$here/tests/fixtures/cups/cupsfixture.sh" stop "$work/cups" >/dev/null 2>&1 || true
}
trap cleanup EXIT

echo "== The workstation's folder: $work/office"
mkdir -p "$work/office/bin" "$work/messages"
cp "$stage/krvrdpplugin.so" "$work/office/"
cat > "$work/office/krvclient.ini" <<'INI'
[general]
language=0
ticketprinter=Bilet
invoiceprinter=Fatura
billprinter=Bilet
passengerlistprinter=Bilet
cashbookprinter=Bilet
baggageprinter=Bilet
reportprinter=Fatura
okcserialport=/dev/ttyS0
INI
# The register maker's program stands in as a script that writes down its command line.
cat > "$work/office/bin/DaisyFX1200C.exe" <<SCRIPT
#!/bin/sh
echo "DaisyFX1200C.exe \$*" >> "$work/fiscal.log"
SCRIPT
chmod +x "$work/office/bin/DaisyFX1200C.exe"
export PATH="$work/office/bin:$PATH"
# Headless, and quiet: the engine's own log lines and the offscreen platform's notices are not
# part of what a user sees.
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="*.warning=false" WLOG_LEVEL=OFF
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"

echo "== A private CUPS scheduler with the queues Bilet and Fatura"
eval "export $("$here/tests/fixtures/cups/cupsfixture.sh" start "$work/cups" Bilet Fatura)"

echo "== Documents as the firm's ticketing application sends them"
printf 'KRV OTOBUS A.S.\r\nBILET NO: 000123\r\nKALKIS: ANKARA 09:30\r\nVARIS : ISTANBUL 15:00\r\n   \r\nKOLTUK: 12\r\n#\x1b\x45KALIN\x1b\x46\r\n' \
  > "$work/messages/ticket.txt"
printf 'FATURA 2026/0042\r\nTUTAR: 125,00 TL\r\n' > "$work/messages/invoice.txt"
"$stage/krvsend" --kind 1 --raw 1 --name "Bilet 000123" --out "$work/messages/1-ticket.msg" "$work/messages/ticket.txt"
"$stage/krvsend" --kind 2 --raw 1 --name "Fatura 42" --out "$work/messages/2-invoice.msg" "$work/messages/invoice.txt"
"$stage/krvsend" --fiscal --selector 0 --q 2 --p 125000 --t 1 --out "$work/messages/3-fiscal.msg"

echo "== The firm's remote-desktop server on 127.0.0.1"
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -days 2 \
  -keyout "$work/server.key" -out "$work/server.crt" >/dev/null 2>&1
port=$(( 20000 + RANDOM % 20000 ))
"$stage/krvtestserver" --port "$port" --cert "$work/server.crt" --key "$work/server.key" \
  --end logoff --after 1500 "$work/messages/1-ticket.msg" "$work/messages/2-invoice.msg" \
  "$work/messages/3-fiscal.msg" > "$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  grep -q '^listening' "$work/server.log" 2>/dev/null && break
  sleep 0.05
done

echo "== Connecting as terminal T01 (the session loads the plug-in from the office folder)"
printf 'demo-password' > "$work/password"
chmod 600 "$work/password"
(cd "$work/office" && "$stage/krvdiag" connect --host 127.0.0.1 --port "$port" --user T01 \
  --password-file "$work/password" --plugin "$work/office/krvrdpplugin.so" \
  --known-hosts "$work/office/krvclient.knownhosts" --seconds 20)
wait "$server_pid" 2>/dev/null || true
server_pid=

echo "== What the printers received (~ carriage return, # form feed, ^ escape)"
for queue in Bilet Fatura; do
  for job in "$work/cups/capture/$queue"/*.bin; do
    [ -e "$job" ] || continue
    echo "-- $queue, $(basename "$job"), $(wc -c < "$job") bytes:"
    tr '\r\f\033' '~#^' < "$job" | sed 's/^/   /'
    echo
  done
done
echo "== What the fiscal program was asked to do"
for _ in $(seq 1 50); do [ -s "$work/fiscal.log" ] && break; sleep 0.1; done
sed 's/^/   /' "$work/fiscal.log" 2>/dev/null || echo "   (nothing)"
echo "== Done; everything is in $work (remove it when done looking)"
