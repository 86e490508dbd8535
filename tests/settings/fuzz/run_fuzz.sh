#!/bin/sh
# Builds the settings fuzz target with clang's libFuzzer (address and
# undefined-behaviour sanitizers on) and runs it for a bounded time.
# Usage: tests/settings/fuzz/run_fuzz.sh [seconds] [build folder]
set -eu
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${2:-$root/build-fuzz}
mkdir -p "$out/corpus"
CXX=${CXX:-clang++}

"$CXX" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" \
  "$here/settings_fuzz.cpp" \
  "$root/src/platform/reg_file_format.cpp" \
  "$root/src/settings/history_list.cpp" \
  "$root/src/platform/codepage.cpp" \
  "$root/src/platform/codepage_tables.cpp" \
  "$root/src/platform/codepage_convert.cpp" \
  -o "$out/settings_fuzz"

# Seeds: a small settings file and a small history value, each behind the
# byte that selects its reader.
printf '\000Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SoftWare\\KOVA\\TALVE]\n"Config"=hex:01,00,00,00,2e,00,\\\n  00,00\n@="text"\n"t"=hex(1):61,0d,0a,00\n"d"=dword:0000002a\n\n[-HKEY_CURRENT_USER\\X]\n' \
  >"$out/corpus/seed-reg"
printf '\001\000\000\000\000\003\000\000\000abc\002\000\000\000\004\000\000\000/tmp\007\000\000\000\000\000\000\000' \
  >"$out/corpus/seed-history"
printf '\003\377\376W\000i\000n\000d\000o\000w\000s\000\r\000\n\000' >"$out/corpus/seed-utf16"

"$out/settings_fuzz" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/corpus"
