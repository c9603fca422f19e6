#!/usr/bin/env bash
# Installs the Debian packages that building and testing ziveredu need.
# Idempotent: only missing packages are installed, so a warm machine returns at once.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libmsi-dev libglib2.0-dev libgsf-1-dev msitools zlib1g-dev libmspack-dev 7zip
  # program-folder kit (32-bit Windows stubs)
  gcc-mingw-w64-i686 g++-mingw-w64-i686 binutils-mingw-w64-i686
  # signing (openssl makes the tests' certificates)
  osslsigncode openssl
  # fuzzing and sanitizers
  clang libclang-rt-14-dev
  # outside checks of the deliverables
  cabextract gcab icoutils python3-pefile
  # Windows behaviour of the stubs and deliverables, and .NET assembly fixtures
  wine wine64 wine32:i386 mono-mcs mono-devel
)

# wine32 is an i386 package: the architecture must be known before the package check.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
