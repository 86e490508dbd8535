# Shared by the comparison scripts (sourced): timing one command with its
# output in real files, and the median of the times.

# time_command SCRIPT WHAT OUTBASE COMMAND...: runs COMMAND once, its output
# in OUTBASE.out and OUTBASE.err; prints milliseconds. A status above 1 (not
# "no match") ends the calling script with the command's messages.
time_command() {
  local script="$1" what="$2" outbase="$3" start end status=0
  shift 3
  start=$(date +%s%N)
  "$@" > "$outbase.out" 2> "$outbase.err" || status=$?
  end=$(date +%s%N)
  if [ "$status" -gt 1 ]; then
    echo "$script: $what failed with status $status" >&2
    cat "$outbase.err" >&2
    exit 2
  fi
  echo $(((end - start) / 1000000))
}

# The median of the numbers on standard input (spaces or lines between them).
median() {
  tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 }
    END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
