#!/usr/bin/env bash
# Shows that what talve-batch prints has not changed between two builds: a
# fixed set of requests (searches with every option, the 512-file limit,
# files in every encoding, replaces, an undo, the journal, bad input) runs
# with one build and its outputs are kept; the same requests then run with
# another build and every output is compared with the kept one.
#
#   bench/same_output.sh freeze --out DIR [--lib-mb MB]
#   bench/same_output.sh record --build BUILD --out DIR [--lib-mb MB]
#   bench/same_output.sh check  --build BUILD --against DIR
#
# freeze copies /usr/share/doc and /usr/lib (the largest top folders of
# /usr/lib left out when it is over --lib-mb, default 3072, or over the free
# room; DIR/frozen/SKIPPED names them) and writes a small tree of files in
# Shift_JIS, CP932, EUC-JP, UTF-8 with and without a byte order mark,
# UTF-16LE/BE and Latin-1 into DIR/frozen, so that a system update between
# record and check cannot change the trees; /usr/include is searched as it
# is. record freezes first when DIR/frozen is not there yet, then keeps per
# request in DIR/baseline/NAME its command, standard output, standard error
# (search times masked), exit status and, after a replace or an undo, the
# SHA-256 of every file of the tree. check runs into DIR/check, prints per
# request same or DIFFERENT with the first differences, and exits 0 only
# when every request is the same. Replaces and undos run on fresh copies of
# the frozen trees, each with its own HOME and XDG folders.
set -euo pipefail

script=same_output.sh
usage() { sed -n '2,25p' "$0"; }

mode="${1:-}"
[ $# -gt 0 ] && shift
build=""
out=""
lib_mb=3072
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --out|--against) out="$2"; shift 2 ;;
    --lib-mb) lib_mb="$2"; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "$script: unknown option $1" >&2; exit 2 ;;
  esac
done
case "$mode" in
  freeze) [ -n "$out" ] || { usage >&2; exit 2; } ;;
  record|check) [ -n "$out" ] && [ -n "$build" ] || { usage >&2; exit 2; } ;;
  -h|--help) usage; exit 0 ;;
  *) usage >&2; exit 2 ;;
esac
if [ "$mode" = check ] && [ ! -f "$out/baseline/.complete" ]; then
  echo "$script: $out holds no recorded baseline; run record first" >&2
  exit 2
fi
mkdir -p "$out"
out="$(cd "$out" && pwd -P)"
frozen="$out/frozen"

# ---------------------------------------------------------------- freezing

# The encoding tree: the same Japanese text in each encoding, Latin-1 and
# ASCII files, and a subfolder, all written here so that nothing outside
# decides their bytes.
write_encoding_tree() {
  local dir="$1" ja
  mkdir -p "$dir/sub"
  ja='第1行 日本語の文字列です\r\nカタカナとひらがなの検索\r\n表示するソフトの名前\r\nASCII only line\r\n'
  printf "$ja" | iconv -f UTF-8 -t SHIFT_JIS > "$dir/sjis.txt"
  printf "$ja"'①②③ 髙橋\r\n' | iconv -f UTF-8 -t CP932 > "$dir/cp932.txt"
  printf "$ja" | iconv -f UTF-8 -t EUC-JP > "$dir/eucjp.txt"
  printf "$ja" > "$dir/utf8.txt"
  { printf '\xef\xbb\xbf'; printf "$ja"; } > "$dir/utf8bom.txt"
  { printf '\xff\xfe'; printf "$ja" | iconv -f UTF-8 -t UTF-16LE; } > "$dir/utf16le.txt"
  { printf '\xfe\xff'; printf "$ja" | iconv -f UTF-8 -t UTF-16BE; } > "$dir/utf16be.txt"
  printf 'café crème\nnaïve façade, cafe\n' | iconv -f UTF-8 -t ISO-8859-1 > "$dir/latin1.txt"
  printf 'plain ascii text, cafe\n' > "$dir/ascii.txt"
  printf '日本語 in a subfolder\nかたかな\n' > "$dir/sub/note.md"
  printf '日本語 in a subfolder\nカタカナ\n' | iconv -f UTF-8 -t EUC-JP > "$dir/sub/note-euc.md"
  { printf '\xff\xfe'; printf '日本語 UTF-16 below\n' | iconv -f UTF-8 -t UTF-16LE; } > "$dir/sub/wide.txt"
}

# Absolute links into /usr/lib would lead out of the copy into the live
# system; they are made relative links to the copy's own file instead.
retarget_links() {
  local copy="$1" root="$2" link target
  find "$copy" -type l -lname "$root/*" -print0 | while IFS= read -r -d '' link; do
    target="$(readlink "$link")"
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$copy/${target#"$root"/}")" "$link"
  done
}

freeze() {
  if [ -f "$frozen/.complete" ]; then
    echo "frozen trees already in $frozen"
    return
  fi
  rm -rf "$frozen"
  mkdir -p "$frozen"
  local free_mb doc_mb lib_mb_now entry size budget
  free_mb=$(df -Pm "$out" | awk 'NR == 2 { print $4 }')
  doc_mb=$(du -sm /usr/share/doc | cut -f1)
  # Keep a quarter of the free room, and 1 GiB, for everyone else.
  budget=$(((free_mb * 3 / 4) - 1024 - doc_mb))
  [ "$budget" -lt "$lib_mb" ] || budget=$lib_mb
  if [ "$budget" -lt 0 ]; then
    echo "$script: not enough room in $out for /usr/share/doc ($doc_mb MB, $free_mb MB free)" >&2
    exit 2
  fi
  echo "freezing /usr/share/doc ($doc_mb MB) into $frozen/doc"
  cp -a /usr/share/doc "$frozen/doc"
  lib_mb_now=$(du -sm /usr/lib | cut -f1)
  : > "$frozen/SKIPPED"
  if [ "$lib_mb_now" -le "$budget" ]; then
    echo "freezing /usr/lib ($lib_mb_now MB) into $frozen/lib"
    cp -a /usr/lib "$frozen/lib"
  else
    # Smallest top entries first, as many as the budget holds.
    echo "freezing /usr/lib in part: $lib_mb_now MB, at most $budget MB"
    mkdir -p "$frozen/lib"
    while IFS=$'\t' read -r size entry; do
      if [ "$size" -le "$budget" ]; then
        cp -a "$entry" "$frozen/lib/"
        budget=$((budget - size))
      else
        printf '%s\t%s MB\n' "$entry" "$size" >> "$frozen/SKIPPED"
      fi
    done < <(du -sm /usr/lib/* /usr/lib/.[!.]* 2> /dev/null | sort -n -k1,1 -k2)
  fi
  retarget_links "$frozen/lib" /usr/lib
  retarget_links "$frozen/lib" /lib
  write_encoding_tree "$frozen/enc"
  touch "$frozen/.complete"
  if [ -s "$frozen/SKIPPED" ]; then
    echo "left out of the frozen /usr/lib (too big):"
    sed 's/^/  /' "$frozen/SKIPPED"
  fi
  echo "frozen trees: $(du -sm "$frozen" | cut -f1) MB in $frozen"
}

# ---------------------------------------------------------------- running

batch=""
run=""      # the folder this run writes: DIR/baseline or DIR/check
home=""     # HOME of the current request

# The fixed environment of every run of talve-batch.
batch_env() {
  env -i LC_ALL=C.UTF-8 PATH=/usr/bin:/bin TZ=UTC HOME="$home" \
    XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.local/state" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp" "$@"
}

new_home() {
  home="$1"
  rm -rf "$home"
  mkdir -p "$home/.config" "$home/.local/state" "$home/.local/share" "$home/.cache" \
    "$home/tmp" "$home/runtime"
  chmod 700 "$home/runtime"
}

# Where the trees lie is no part of the output: their roots become
# placeholders. Times are masked to their digits' places, nothing else.
placeholders() {
  FROZEN="$frozen" RUN="$run" perl -pe 's/\Q$ENV{FROZEN}\E/\@FROZEN\@/g; s/\Q$ENV{RUN}\E/\@RUN\@/g'
}
mask_search_times() {
  perl -pe 's/(検索時間:)[0-9]+(ms)/${1}N$2/g'
}
mask_dates() {
  perl -pe 's{([0-9]{4}([-/])[0-9]{2}\2[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2})}{(my $t = $1) =~ tr/0-9/N/; $t}ge'
}

# Words with @INCLUDE@, @DOC@, @LIB@, @ENC@ and @COPY@ made real paths.
expand_args() {
  local arg
  expanded=()
  for arg in "$@"; do
    arg="${arg//@INCLUDE@//usr/include}"
    arg="${arg//@DOC@/$frozen/doc}"
    arg="${arg//@LIB@/$frozen/lib}"
    arg="${arg//@ENC@/$frozen/enc}"
    arg="${arg//@COPY@/$copy}"
    arg="${arg//@RUN@/$run}"
    expanded+=("$arg")
  done
}

# step NAME KIND ARG...: one run of talve-batch, its outputs in run/NAME.
# KIND: search, or journal (its dates masked too).
step() {
  local name="$1" kind="$2" dir status=0
  shift 2
  dir="$run/$name"
  mkdir -p "$dir"
  echo "$name" >> "$run/.requests"
  printf '%q ' talve-batch "$@" > "$dir/command"
  echo >> "$dir/command"
  expand_args "$@"
  # A replace runs on a fresh copy only, never on a frozen or a live tree.
  if [[ " $* " == *" --replace "* ]] && [[ "${expanded[-2]}" != "$run/.copies/"* ]]; then
    echo "$script: $name would replace outside a fresh copy" >&2
    exit 2
  fi
  (cd "$run" && batch_env "$batch" "${expanded[@]}") > "$dir/stdout.raw" 2> "$dir/stderr.raw" \
    || status=$?
  echo "$status" > "$dir/status"
  placeholders < "$dir/stdout.raw" > "$dir/stdout"
  placeholders < "$dir/stderr.raw" | mask_search_times > "$dir/stderr"
  if [ "$kind" = journal ]; then
    mask_dates < "$dir/stdout" > "$dir/stdout.tmp" && mv "$dir/stdout.tmp" "$dir/stdout"
    mask_dates < "$dir/stderr" > "$dir/stderr.tmp" && mv "$dir/stderr.tmp" "$dir/stderr"
  fi
  rm -f "$dir/stdout.raw" "$dir/stderr.raw"
  printf '  %-26s status %s, %s lines\n' "$name" "$status" "$(wc -l < "$dir/stdout")"
}

# The SHA-256 of every file of the copy, by path, and where its links lead.
sums() {
  local name="$1" dir="$run/$1"
  mkdir -p "$dir"
  (cd "$copy" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum
   find . -type l -printf '%p -> %l\n' | LC_ALL=C sort) > "$dir/sums"
}

search() {
  local name="$1"
  shift
  new_home "$run/.home/$name"
  step "$name" search "$@"
}

# A fresh copy of a frozen tree for a replace and what follows it. Links
# that lead out of the copy are removed, so that a replace can never reach
# the system or the frozen copy through one.
fresh_copy() {
  local name="$1" tree="$2" link target
  copy="$run/.copies/$name/$tree"
  rm -rf "$run/.copies/$name"
  mkdir -p "$run/.copies/$name"
  cp -a "$frozen/$tree" "$copy"
  find "$copy" -type l -print0 | while IFS= read -r -d '' link; do
    target="$(realpath -m "$link")"
    case "$target" in "$copy"/*) ;; *) rm -f "$link" ;; esac
  done
  new_home "$run/.copies/$name/home"
}

copy=""
expanded=()

requests() {
  # Plain, case and the start folder alone.
  search inc-plain --subfolders @INCLUDE@ pthread_mutex_timedlock
  search inc-top-folder @INCLUDE@ uint32_t
  search inc-case --subfolders --case --mask '*.h' @INCLUDE@ EINTR
  search inc-no-case --subfolders --mask '*.h' @INCLUDE@ eintr
  # Regular expressions: with a literal, without one, anchored; fuzzy.
  search inc-regex-literal --subfolders --regex @INCLUDE@ '__attribute__\(\(packed\)\)'
  search inc-regex-no-literal --subfolders --regex --mask 'linux/*.h' @INCLUDE@ '[A-Z]{4}_[0-9]{3}[A-Z]'
  search inc-regex-anchored --subfolders --regex @INCLUDE@ '^#define [A-Z_]+_H_$'
  search inc-fuzzy --subfolders --fuzzy @INCLUDE@ 'ＰＴＨＲＥＡＤ＿ＭＵＴＥＸ＿ＴＩＭＥＤＬＯＣＫ'
  # Binary, one hit per file.
  search inc-binary --subfolders --binary --mask '*.h' @INCLUDE@ __GLIBC_MINOR__
  search inc-one-hit --subfolders --one-hit @INCLUDE@ mutex_lock
  # Masks and excluded extensions.
  search inc-mask-h --subfolders --mask '*.h' @INCLUDE@ timerfd
  search inc-mask-several --subfolders --mask '*.h *.hpp *.tcc' @INCLUDE@ launder
  search inc-mask-folder --subfolders --mask 'x86_64-linux-gnu/sys/*.h' @INCLUDE@ 'struct timeval'
  search inc-exclude --subfolders --exclude 'h tcc' @INCLUDE@ launder
  # The 512-file limit, and the same search on one thread and on all.
  search inc-limit --subfolders @INCLUDE@ include
  search inc-threads-1 --subfolders --threads 1 @INCLUDE@ memcpy
  search inc-threads-all --subfolders @INCLUDE@ memcpy
  # The frozen trees.
  search doc-plain --subfolders @DOC@ 'Mozilla Public License'
  search doc-limit --subfolders --threads 1 @DOC@ the
  search doc-case --subfolders --case --mask copyright @DOC@ GPL-3
  search doc-binary --subfolders --binary @DOC@ LGPL
  search lib-binary --subfolders --binary --mask '*.so*' @LIB@ GLIBC_2.34
  search lib-mask-py --subfolders --mask '*.py' @LIB@ 'import threading'
  search lib-regex --subfolders --regex --mask '*.py' @LIB@ '^class [A-Z][a-z]+Error\('
  search lib-exclude-no-hit --subfolders --exclude 'so a pyc jar' @LIB@ talve-no-such-needle
  # Encodings: each file's own, and the locale's for all.
  search enc-auto --subfolders @ENC@ 日本語
  search enc-system --subfolders --encoding system @ENC@ 日本語
  search enc-auto-latin1 --subfolders --encoding auto @ENC@ café
  search enc-system-latin1 --subfolders --encoding system @ENC@ caf
  search enc-fuzzy --subfolders --fuzzy @ENC@ かたかな
  search enc-trail-byte --subfolders @ENC@ ソフト
  search enc-binary --subfolders --binary @ENC@ 日本語
  # Bad input and usage.
  search bad-regex --regex @INCLUDE@ '('
  search bad-folder @RUN@/no-such-folder foo
  search bad-threads --threads 0 @INCLUDE@ foo
  search help --help

  # Replaces on fresh copies, then the journal and the undo of each.
  fresh_copy bad-replace enc
  step bad-replace search --subfolders --replace x --regex @COPY@ 日本語
  sums bad-replace
  fresh_copy replace-doc doc
  step replace-doc search --subfolders --mask copyright --replace Kopyright @COPY@ Copyright
  sums replace-doc
  step replace-doc-undo journal --undo
  sums replace-doc-undo
  step replace-doc-journal journal --journal

  fresh_copy replace-doc-backup doc
  step replace-doc-backup search --subfolders --case --backup --mask 'readme*' \
    --replace HTTPS:// @COPY@ https://
  sums replace-doc-backup
  step replace-doc-backup-journal journal --journal
  step replace-doc-backup-undo journal --undo
  sums replace-doc-backup-undo

  fresh_copy replace-enc enc
  step replace-enc search --subfolders --backup --replace にほんご @COPY@ 日本語
  sums replace-enc
  step replace-enc-undo journal --undo
  sums replace-enc-undo
  step replace-enc-journal journal --journal
}

run_requests() {
  batch="$build/bin/talve-batch"
  if [ ! -x "$batch" ]; then
    echo "$script: $batch is missing; build first (cmake --build $build)" >&2
    exit 2
  fi
  batch="$(cd "$(dirname "$batch")" && pwd -P)/talve-batch"
  rm -rf "$run" "$out/run"
  mkdir -p "$run"
  local start end
  start=$(date +%s)
  requests
  rm -rf "$run/.copies" "$run/.home"
  end=$(date +%s)
  echo "$(find "$run" -mindepth 1 -maxdepth 1 -type d | wc -l) requests in $((end - start)) s"
}

# ---------------------------------------------------------------- checking

compare_runs() {
  local base="$out/baseline" names name file failed=0 differ
  # In the order they ran, then any only the check ran.
  names="$(cat "$base/.requests"; grep -vxF -f "$base/.requests" "$run/.requests" || true)"
  echo
  while IFS= read -r name; do
    if [ ! -d "$base/$name" ] || [ ! -d "$run/$name" ]; then
      printf '%-28s DIFFERENT: only in %s\n' "$name" "$([ -d "$base/$name" ] && echo baseline || echo check)"
      failed=1
      continue
    fi
    differ=""
    for file in command status stdout stderr sums; do
      [ -e "$base/$name/$file" ] || [ -e "$run/$name/$file" ] || continue
      if ! cmp -s "$base/$name/$file" "$run/$name/$file"; then differ+="$file "; fi
    done
    if [ -z "$differ" ]; then
      printf '%-28s same\n' "$name"
      continue
    fi
    failed=1
    printf '%-28s DIFFERENT: %s\n' "$name" "$differ"
    case "$differ" in
      command*) echo "  the request itself changed; record a new baseline" ;;
    esac
    for file in $differ; do
      echo "  --- baseline/$name/$file"
      echo "  +++ check/$name/$file"
      diff -a -U1 "$base/$name/$file" "$run/$name/$file" 2> /dev/null | tail -n +3 | head -n 12 \
        | sed 's/^/  /' || true
    done
  done <<< "$names"
  echo
  if [ "$failed" = 0 ]; then
    echo "all the same as the baseline in $out/baseline"
  else
    echo "differences against the baseline in $out/baseline; this run is in $run"
  fi
  return "$failed"
}

case "$mode" in
  freeze)
    freeze
    ;;
  record)
    freeze
    # Both runs write under the same path: a results line is cut at its
    # limit with the path counted, so the path's length is part of it.
    run="$out/run"
    echo "recording with $build/bin/talve-batch into $out/baseline"
    run_requests
    rm -rf "$out/baseline"
    mv "$run" "$out/baseline"
    echo "$out" > "$out/baseline/.complete"
    ;;
  check)
    [ -f "$frozen/.complete" ] || { echo "$script: $frozen is incomplete" >&2; exit 2; }
    if [ "$(cat "$out/baseline/.complete")" != "$out" ]; then
      echo "$script: $out was recorded as $(cat "$out/baseline/.complete");" \
        "results lines are cut with their path counted, so record again where it lies now" >&2
      exit 2
    fi
    run="$out/run"
    echo "checking $build/bin/talve-batch against $out/baseline"
    run_requests
    rm -rf "$out/check"
    mv "$run" "$out/check"
    run="$out/check"
    compare_runs
    ;;
esac
