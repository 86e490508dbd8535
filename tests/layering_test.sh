#!/bin/sh
# Checks the program's sources against the library graph the build wrote
# (library_graph.txt, see cmake/LibraryGraph.cmake), and prints the layers:
# - every quoted include of a source or header resolves in its own folder or
#   in a folder one of its libraries gives it (a header no source includes
#   is held to this too, which the compiler alone would not check);
# - no library reaches itself through its links;
# - only the libraries that link Qt include Qt.
# Usage: tests/layering_test.sh library_graph.txt
set -eu
graph=$1
[ -r "$graph" ] || { echo "no library graph: $graph"; exit 2; }
failed=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Edges "dependency target" between the program's own targets, for tsort,
# which orders them from the bottom layer up and names any loop.
ours=$(cut -f1 "$graph")
edges=$(while IFS="$(printf '\t')" read -r target folder links includes; do
  echo "$target $target"
  for link in $links; do
    case " $(echo $ours) " in *" $link "*) echo "$link $target" ;; esac
  done
done < "$graph")
if ! order=$(printf '%s\n' "$edges" | tsort 2> "$work/loops"); then
  cat "$work/loops"
  echo "the libraries link in a loop"
  failed=1
fi
echo "Libraries from the bottom layer up, each with what it links:"
for target in $order; do
  links=$(awk -F '\t' -v t="$target" '$1 == t { print $3 }' "$graph")
  printf '  %-28s %s\n' "$target" "$links"
done

# Each folder's files against the include folders of the folder's targets.
awk -F '\t' '{ print $2 }' "$graph" | sort -u > "$work/folders"
while read -r folder; do
  roots=$(awk -F '\t' -v f="$folder" '$2 == f { print $4 }' "$graph" | tr ' ' '\n' | sort -u)
  qt=no
  case "$roots" in *qt6*) qt=yes ;; esac
  for file in $(find "$folder" -name '*.h' -o -name '*.cpp' | sort); do
    dir=$(dirname "$file")
    for included in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
      [ -e "$dir/$included" ] && continue
      found=no
      for root in $roots; do
        if [ -e "$root/$included" ]; then found=yes; break; fi
      done
      # Files the build generates (moc) are not there before it runs.
      case "$included" in moc_* | *.moc | ui_*) found=yes ;; esac
      if [ $found = no ]; then
        echo "include without a link: $file includes \"$included\""
        failed=1
      fi
    done
    if [ $qt = no ] && grep -q '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file"; then
      echo "Qt outside the libraries that link it: $file"
      failed=1
    fi
  done
done < "$work/folders"

[ "$failed" -eq 0 ] && echo "Layers: every include is given by a link; no loop; Qt only above."
exit "$failed"
