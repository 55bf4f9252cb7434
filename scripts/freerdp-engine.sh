#!/usr/bin/env bash
# Prints 2 or 3: the major version of FreeRDP that this system's own archive offers to build on.
# FreeRDP 3 where the archive has it outside a backports suite (Debian 13, Ubuntu 24.04), else
# FreeRDP 2 where the archive has that (Debian 12), else 3. Package lists not read yet (a fresh
# machine before its first apt-get update): Debian 12 is 2, anything else 3.
set -euo pipefail

offers() { # offers PACKAGE: true when a suite other than a backports suite has it
  apt-cache madison "$1" 2>/dev/null | grep -v -- '-backports/' | grep -q .
}

if offers freerdp3-dev; then
  echo 3
elif offers freerdp2-dev; then
  echo 2
else
  . /etc/os-release 2>/dev/null || true
  if [ "${ID:-}" = debian ] && [ "${VERSION_ID:-}" = 12 ]; then echo 2; else echo 3; fi
fi
