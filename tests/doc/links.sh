#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks every relative link of the Markdown documents (README.md,
# CONTRIBUTING.md, doc/*.md): the file or directory it names must be in the
# tree, and an anchor (#name) must name a heading of the page it points to,
# spelt as GitHub spells heading anchors. Links to other sites are not
# followed: this runs without a network. Text in code (fenced or indented
# blocks, `spans`) is not a link.
# Usage: links.sh SOURCE_DIR
set -u
src=$1
. "$(dirname "$0")/lib.sh"

# "LINE TARGET" for each inline link or image, [text](target "title"), and
# each reference definition, [label]: target.
links() {
  awk '
    /^[ \t]*(```|~~~)/ { fenced = !fenced; code = 0; next }
    fenced { next }
    # An indented line is code when it follows a blank line or code.
    /^(    |\t)/ && (blank || code) { code = 1; blank = 0; next }
    { code = 0; blank = ($0 ~ /^[ \t]*$/) }
    {
      line = $0
      gsub(/`[^`]*`/, "", line)
      if (match(line, /^ ? ? ?\[[^]]+\]:[ \t]+[^ \t]+/)) {
        def = substr(line, RSTART, RLENGTH)
        sub(/^[^]]*\]:[ \t]+/, "", def)
        print NR, def
      }
      while (match(line, /\]\([^) \t]+/)) {
        print NR, substr(line, RSTART + 2, RLENGTH - 2)
        line = substr(line, RSTART + RLENGTH)
      }
    }
  ' "$1"
}

# The anchor of each ATX heading, one a line: lower case, punctuation
# dropped, blanks as hyphens, a repeated one numbered from -1 on.
anchors() {
  awk '
    /^[ \t]*(```|~~~)/ { fenced = !fenced; next }
    fenced || !/^#+[ \t]/ { next }
    {
      h = $0
      sub(/^#+[ \t]+/, "", h)
      sub(/[ \t]+#+[ \t]*$/, "", h)
      h = tolower(h)
      gsub(/[^a-z0-9 _-]/, "", h)
      gsub(/ /, "-", h)
      n = seen[h]++
      print (n ? h "-" n : h)
    }
  ' "$1"
}

# Whether the page FILE has a heading with the anchor NAME.
has_anchor() {
  anchors "$1" | grep -qxF -- "$2"
}

for required in README.md CONTRIBUTING.md; do
  [ -f "$src/$required" ] || fail "$required is missing"
done

for page in "$src/README.md" "$src/CONTRIBUTING.md" "$src"/doc/*.md; do
  [ -f "$page" ] || continue
  name=${page#"$src"/}
  dir=$(dirname "$page")
  links "$page" >"$work/links"
  [ -s "$work/links" ] || [ "$name" != README.md ] || fail "README.md: no link found"
  while read -r line target; do
    case $target in
      *://* | mailto:*) continue ;;
    esac
    path=${target%%#*}
    anchor=
    case $target in *"#"*) anchor=${target#*#} ;; esac
    if [ -z "$path" ]; then
      file=$page
    else
      file=$dir/$path
    fi
    if [ ! -e "$file" ]; then
      fail "$name:$line: $target: no such file"
      continue
    fi
    if [ -n "$anchor" ]; then
      case $file in
        *.md) has_anchor "$file" "$anchor" || {
          fail "$name:$line: $target: no heading with the anchor #$anchor"
          continue
        } ;;
      esac
    fi
    passed=$((passed + 1))
  done <"$work/links"
done

echo "links: $passed passed, $failed failed"
exit $status
