#!/usr/bin/env bash
# The whole product on one machine, as the calling user: a private CUPS scheduler whose queues
# Bilet, Fatura and Rapor write their jobs into the output folder, the maker's configuration
# server (HTTPS, a CA of the demonstration's own) publishing two demonstration firms, news and
# the language file, the two firms' remote-desktop servers with a ticketing screen whose buttons
# send documents over the channel, a stand-in for the fiscal register's program, and krvclient
# itself, built for this configuration server. With a display the client opens there and the
# demonstration lasts until it is closed; without one (or with --headless) a user of its own on
# a private X server connects, clicks every button, keeps screenshots and prints a summary.
#
# Usage: scripts/demo.sh [--headless] [--out FOLDER] [--keep] [--prepare-only | --no-build] BUILD_DIR
#   --out FOLDER    where the outputs go (default BUILD_DIR/demo-out)
#   --keep          keep the run's temporary folder: the scheduler, the published configuration,
#                   the sales office's folder
#   --prepare-only  make the demonstration's certificates and build its client, then end
#   --no-build      use the prepared demonstration build as it is (a user who may not write it)
# Nothing needs root; nothing is written outside BUILD_DIR, the output folder and a temporary
# folder, which goes at the end unless kept, and every process started is stopped at the end.
set -euo pipefail

# The configuration server's address is built into the demonstration's client.
config_port=47443
cups_port=47631

usage() { sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; }

headless=
out=
keep=
prepare=1
run=1
build_arg=
while [ $# -gt 0 ]; do
  case "$1" in
  --headless) headless=1 ;;
  --out) out=${2:?--out needs a folder}; shift ;;
  --keep) keep=1 ;;
  --prepare-only) run= ;;
  --no-build) prepare= ;;
  -h | --help) usage; exit 0 ;;
  -*) echo "demo: unknown option $1" >&2; usage >&2; exit 2 ;;
  *) build_arg=$1 ;;
  esac
  shift
done
[ -n "$build_arg" ] || { echo "demo: BUILD_DIR is missing" >&2; usage >&2; exit 2; }

started=$(date +%s)
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$build_arg")
stage="$build/stage"
demo="$build/demo"
out=$(realpath -m "${out:-$build/demo-out}")

step() { echo "== $*"; }
fail() { echo "demo: $*" >&2; exit 1; }

for program in krvtestserver krvconfigserver krvpublish krvdemo; do
  [ -x "$stage/$program" ] || fail "$stage/$program is missing: build first (make build)"
done

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

# The CA, the configuration server's certificate and the maker's signing key are made once and
# kept with the demonstration build, whose client trusts that CA and that key.
prepare_build() {
  step "The demonstration's CA and the configuration server's certificate, in $demo/ca"
  mkdir -p "$demo/ca" "$demo/maker"
  if [ ! -s "$demo/ca/ca.pem" ] || [ ! -s "$demo/ca/server.key" ]; then
    (
      cd "$demo/ca"
      umask 077
      openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 \
        -subj "/CN=krv demonstration CA" -addext basicConstraints=critical,CA:TRUE \
        -addext keyUsage=critical,keyCertSign,cRLSign -keyout ca.key -out ca.pem
      openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
        -subj /CN=127.0.0.1 -keyout server.key -out server.csr
      printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n' > server.ext
      openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 \
        -extfile server.ext -out server.pem
      chmod 0644 ca.pem server.pem
    ) >"$demo/ca/openssl.log" 2>&1 || fail "openssl could not make the certificates: $(cat "$demo/ca/openssl.log")"
  fi
  if [ ! -s "$demo/maker/maker.pub" ]; then
    "$stage/krvpublish" keygen "$demo/maker/maker.pem" "$demo/maker/maker.pub" >/dev/null ||
      fail "krvpublish could not make the maker's key"
  fi

  step "The demonstration build of the client in $demo/client (configuration from https://127.0.0.1:$config_port)"
  if [ ! -f "$demo/client/CMakeCache.txt" ]; then
    local launcher
    launcher=$(cached CMAKE_CXX_COMPILER_LAUNCHER)
    cmake -S "$here" -B "$demo/client" -G Ninja \
      -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" \
      -DCMAKE_C_COMPILER="$(cached CMAKE_C_COMPILER)" -DCMAKE_CXX_COMPILER="$(cached CMAKE_CXX_COMPILER)" \
      ${launcher:+-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"} \
      -DKRV_BUILD_NUMBER="$(cached KRV_BUILD_NUMBER)" -DKRV_FREERDP="$(cached KRV_FREERDP)" \
      -DKRV_CONFIG_SCRAMBLE_KEY="$(cached KRV_CONFIG_SCRAMBLE_KEY)" \
      -DKRV_CONFIG_BASE_URL="https://127.0.0.1:$config_port" \
      -DKRV_EXTRA_CA_FILE="$demo/ca/ca.pem" \
      -DKRV_UPDATE_PUBLIC_KEY="$(cat "$demo/maker/maker.pub")" \
      -DKRV_PROBE_TARGETS="127.0.0.1:$config_port" -DBUILD_TESTING=OFF >"$demo/configure.log" 2>&1 ||
      fail "the demonstration build cannot be configured: see $demo/configure.log"
  fi
  cmake --build "$demo/client" --target krvclient krvrdpplugin -j "${JOBS:-$(nproc)}" >"$demo/build.log" 2>&1 ||
    fail "the demonstration client does not build: see $demo/build.log"
}

if [ -n "$prepare" ]; then
  prepare_build
fi
[ -n "$run" ] || exit 0
for file in client/stage/krvclient client/stage/krvrdpplugin.so ca/server.pem ca/server.key; do
  [ -r "$demo/$file" ] || fail "$demo/$file is missing or unreadable: prepare the demonstration first"
done

# Everything of this run that is not an output lives here and goes at the end.
work=$(mktemp -d "${TMPDIR:-/tmp}/krvdemo.XXXXXX")
pids=()
cleanup() {
  status=$?
  trap - EXIT INT TERM
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -d "$work/cups" ]; then
    cp "$work/cups/log/error_log" "$out/logs/cups_error_log" 2>/dev/null || true
    "$here/tests/fixtures/cups/cupsfixture.sh" stop "$work/cups" >/dev/null 2>&1 || true
  fi
  if [ -n "$keep" ]; then
    step "The run's temporary folder is kept: $work"
  else
    rm -rf "$work"
  fi
  step "Everything the demonstration started is stopped ($(($(date +%s) - started)) s)"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# Programs that find no runtime folder of a session would make one in the temporary folder.
runtime="$work/runtime"
mkdir -m 0700 "$runtime"
[ -n "${XDG_RUNTIME_DIR:-}" ] || export XDG_RUNTIME_DIR="$runtime"

for port in "$config_port" "$cups_port"; do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    fail "port $port of 127.0.0.1 is taken by another program; the demonstration needs it"
  fi
done

# A new run starts with empty queues and logs; nothing else in the folder is touched.
mkdir -p "$out"
rm -rf "$out/Bilet" "$out/Fatura" "$out/Rapor" "$out/sent" "$out/logs" "$out/fiscal.log" \
  "$out/main-window.png" "$out/session-window.png"
mkdir -p "$out/logs" "$out/sent"

step "A private CUPS scheduler as $(id -un) on 127.0.0.1:$cups_port, queues Bilet, Fatura and Rapor (jobs land in $out/QUEUE/)"
cups_env=$(CUPSFIXTURE_OWNER=$$ CUPSFIXTURE_PORT=$cups_port CUPSFIXTURE_CAPTURE="$out" \
  "$here/tests/fixtures/cups/cupsfixture.sh" start "$work/cups" Bilet Fatura Rapor) ||
  fail "the private CUPS scheduler does not start"
export "${cups_env?}"
unset PRINTER LPDEST

step "The firms' remote-desktop servers on 127.0.0.1, each with its ticketing screen"
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -days 2 \
  -keyout "$work/rdp.key" -out "$work/rdp.pem" >/dev/null 2>&1 || fail "openssl could not make the servers' certificate"
# LOG WHAT: waits for the "listening PORT" line of the program started last, whose output goes to
# LOG; sets listening_port. WHAT names the program when it fails.
wait_listening() {
  listening_port=
  for _ in $(seq 200); do
    listening_port=$(sed -n 's/^listening //p' "$1" 2>/dev/null)
    [ -n "$listening_port" ] && return
    kill -0 "${pids[-1]}" 2>/dev/null || fail "$2 ended: $(cat "$1")"
    sleep 0.05
  done
  fail "$2 does not listen"
}

# NAME FOLDER: the firm's documents, its server; sets listening_port to the server's port.
start_firm() {
  local buttons=() line log="$out/logs/$2.log"
  "$stage/krvdemo" documents --firm "$1" "$out/sent/$2" >"$work/$2.buttons" ||
    fail "the documents of $1 cannot be written"
  while IFS= read -r line; do buttons+=(--button "$line"); done <"$work/$2.buttons"
  "$stage/krvtestserver" --port 0 --cert "$work/rdp.pem" --key "$work/rdp.key" --sessions 1000 \
    --screen "$1" --picture-file "$work/$2.png" "${buttons[@]}" >"$log" 2>&1 &
  pids+=($!)
  wait_listening "$log" "the server of $1"
  echo "   $1: port $listening_port, its documents in $out/sent/$2/"
}
start_firm "Anadolu Turizm" anadolu
anadolu_port=$listening_port
start_firm "Ege Seyahat" ege
ege_port=$listening_port

step "The maker's configuration server on https://127.0.0.1:$config_port: both firms, the news, the language file"
www="$work/www/krvclient/v2"
mkdir -p "$www"
sed -e "s/@BUILD@/$(cached KRV_BUILD_NUMBER)/" -e "s/@ANADOLU_PORT@/$anadolu_port/" \
  -e "s/@EGE_PORT@/$ege_port/" "$here/scripts/demo/krvclient.xml" >"$work/krvclient.xml"
"$stage/krvpublish" config "$work/krvclient.xml" "$www/krvclient.txt" | sed 's/^/   /' ||
  fail "krvpublish refused the configuration"
cp "$here/data/krvclient.lang.ini" "$www/krvclient.lang.ini"
"$stage/krvconfigserver" --port "$config_port" --cert "$demo/ca/server.pem" --key "$demo/ca/server.key" \
  "$work/www" >"$out/logs/configserver.log" 2>&1 &
pids+=($!)
wait_listening "$out/logs/configserver.log" "the configuration server"

step "The sales office's folder: the client, the plug-in, krvclient.ini (both firms, the three queues) and the fiscal program"
office="$work/office"
mkdir -p "$office"
cp "$demo/client/stage/krvclient" "$demo/client/stage/krvrdpplugin.so" "$office/"
cat >"$office/krvclient.ini" <<'INI'
[general]
language=0
ticketprinter=Bilet
invoiceprinter=Fatura
billprinter=Fatura
passengerlistprinter=Rapor
cashbookprinter=Rapor
baggageprinter=Bilet
reportprinter=Rapor
okcserialport=/dev/ttyS0
[firms]
F0=12|T01
F1=13|T02
INI
# The register maker's program stands in as a script that writes down its command line.
printf '#!/bin/sh\necho "DaisyFX1200C.exe $*" >> "%s/fiscal.log"\n' "$out" >"$office/DaisyFX1200C.exe"
chmod 0755 "$office/DaisyFX1200C.exe"
export WLOG_LEVEL=${WLOG_LEVEL:-ERROR}

if [ -z "$headless" ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  headless=1
fi
if [ -z "$headless" ]; then
  step "The client opens on your display: choose a firm, press BAĞLAN, click a document on the firm's screen; close the client to end"
  "$office/krvclient" >"$out/logs/client.log" 2>&1 ||
    fail "the client ended with status $? (what it said is in $out/logs/client.log)"
  step "What arrived in $out"
  find "$out" -path "$out/sent" -prune -o -path "$out/logs" -prune -o -type f -printf '   %P, %s bytes\n' | sort
  [ -s "$out/fiscal.log" ] && sed 's/^/   fiscal.log: /' "$out/fiscal.log"
  exit 0
fi

# A desktop of its own: an empty home, a private runtime folder.
export HOME="$work/home" XDG_RUNTIME_DIR="$runtime"
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY
"$stage/krvdemo" user --client "$office/krvclient" --documents "$out/sent/anadolu" --out "$out" \
  --firm-log "$out/logs/anadolu.log" --firm-picture "$work/anadolu.png" \
  --client-log "$out/logs/client.log" || fail "not everything arrived (logs in $out/logs)"
step "Everything arrived: the jobs in $out/{Bilet,Fatura,Rapor}, the fiscal commands in $out/fiscal.log, the screenshots $out/main-window.png and $out/session-window.png"
