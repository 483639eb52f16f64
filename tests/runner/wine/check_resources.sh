#!/usr/bin/env bash
# The program's version resource, manifest and icon group as Windows reads them.
# usage: check_resources.sh RUN PROBE PROGRAM PRODUCT_VERSION
set -euo pipefail
run=$1 probe=$2 program=$3 version=$4
output=$("$run" "$probe" resources "Z:${program//\//\\}" | tr -d '\r')
echo "$output"
numbers="${version/+/.}"
fail() { echo "FAILED: $*"; exit 1; }
has() { grep -qxF -- "$1" <<<"$output" || fail "missing: $1"; }
contains() { grep -qF -- "$1" <<<"$output" || fail "manifest lacks: $1"; }

has "numbers $numbers $numbers"
has "FileDescription=ZomelVPN"
has "ProductName=ZomelVPN"
has "InternalName=zomel_vpn"
has "OriginalFilename=zomel_vpn.exe"
has "FileVersion=$version"
has "ProductVersion=$version"
grep -q '^CompanyName=.' <<<"$output" || fail "no company name"
grep -q '^LegalCopyright=.' <<<"$output" || fail "no legal notice"

contains '<assemblyIdentity type="win32"'
contains 'version="1.1.0.0" processorArchitecture="*"'
contains '<description>ZomelVPN</description>'
contains '<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>'
contains '>PerMonitorV2</dpiAwareness>'
contains '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>'

icons=$(grep '^icon ' <<<"$output")
expected=$(printf 'icon %sx%s 32bpp present\n' 16 16 24 24 32 32 48 48 64 64 128 128 256 256)
[[ $icons == "$expected" ]] || fail "icon group 101 holds"$'\n'"$icons"
echo "passed"
