#!/bin/sh
# A man page made from a program's own --help, so the two cannot differ:
# the manual's upper-case headings become its sections, the rest is kept
# as laid out (the option tables are columns). A text without headings
# becomes the DESCRIPTION under a NAME made from NAME and SUMMARY.
#   man_page.sh PROGRAM NAME SUMMARY VERSION > NAME.1
set -eu
program=$1 name=$2 summary=$3 version=$4
text=$("$program" --help)
upper=$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')
printf '.TH %s 1 "" "Hull %s" "User Commands"\n' "$upper" "$version"
if ! printf '%s\n' "$text" | grep -q '^NAME$'; then
  printf '.SH NAME\n%s \\- %s\n.SH DESCRIPTION\n.nf\n' "$name" "$summary"
  open=1
else
  open=0
fi
# Backslashes as \e, a leading . or ' kept literal, a heading a section
# (whose text loses the two blanks the manual indents it by).
printf '%s\n' "$text" | sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/" | awk -v open="$open" -v sectioned="$((1 - open))" '
  /^[A-Z][A-Z ]*$/ { if (open) print ".fi"; print ".SH " $0; print ".nf"; open = 1; next }
  { if (sectioned) sub(/^  /, ""); print }
  END { if (open) print ".fi" }'
