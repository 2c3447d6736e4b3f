# Compares a record with its expected lines:
#   awk -v timed=1 -v what="target" -f match.awk EXPECTED RECORD
#
# Blank lines and lines starting with "#" are skipped on both sides. With
# timed=1 each record line of a message starts with its time in milliseconds,
# which is kept apart for @gap and never compared.
#
# Expected lines:
#   WM_CHAR e9 00000001   a message: its words against the record's words, in
#                         hex, any case; words left out at the end, and words
#                         written *, match anything
#   @chars TEXT           one "WM_CHAR <code> 00000001" for each character of
#                         TEXT (printable ASCII), as the library posts them
#   @unicode TEXT         the same for each character of TEXT in UTF-8, with
#                         its Unicode code: what a Unicode window receives
#                         (keyloom-target --unicode); read with LC_ALL=C
#   @gap>=MS              the next message came at least MS ms after the one
#                         before it (a lower bound only)
#   anything else         the whole line, exactly ("-- echo", "compose end")
#
# Prints the rows side by side and exits 1 on any difference.

function ord(c) { return index(printable, c) + 31 }

# The Unicode codes of the UTF-8 text, in codes[1..n]; returns n.
function code_points(text, codes,    i, k, n, b, cp, more) {
  n = 0
  for (i = 1; i <= length(text); i += more + 1) {
    b = byte_value[substr(text, i, 1)]
    if (b < 128) { cp = b; more = 0 }
    else if (b >= 240) { cp = b - 240; more = 3 }
    else if (b >= 224) { cp = b - 224; more = 2 }
    else { cp = b - 192; more = 1 }
    for (k = 1; k <= more; k++) cp = cp * 64 + byte_value[substr(text, i + k, 1)] - 128
    codes[++n] = cp
  }
  return n
}

function words_match(expected, actual,    e, a, ne, na, i) {
  ne = split(tolower(expected), e, /[ \t]+/)
  na = split(tolower(actual), a, /[ \t]+/)
  if (e[1] !~ /^wm_/) return expected == actual
  if (ne > na) return 0
  for (i = 1; i <= ne; i++)
    if (e[i] != "*" && e[i] != a[i]) return 0
  return 1
}

BEGIN {
  for (i = 32; i < 127; i++) printable = printable sprintf("%c", i)
  for (i = 1; i < 256; i++) byte_value[sprintf("%c", i)] = i
}

FNR == NR {
  if ($0 ~ /^[ \t]*$/ || $0 ~ /^[ \t]*#/) next
  sub(/[ \t\r]+$/, "")
  sub(/^[ \t]+/, "")
  if ($0 ~ /^@chars /) {
    text = substr($0, 8)
    for (i = 1; i <= length(text); i++)
      expected[++ne] = sprintf("WM_CHAR %02x 00000001", ord(substr(text, i, 1)))
    next
  }
  if ($0 ~ /^@unicode /) {
    n = code_points(substr($0, 10), codes)
    for (i = 1; i <= n; i++) expected[++ne] = sprintf("WM_CHAR %02x 00000001", codes[i])
    next
  }
  if ($0 ~ /^@gap>=[0-9]+$/) { gap_before[ne + 1] = substr($0, 7) + 0; next }
  expected[++ne] = $0
  next
}

{
  if ($0 ~ /^[ \t]*$/ || $0 ~ /^#/) next
  sub(/[ \t\r]+$/, "")
  line = $0
  t = ""
  if (timed && line ~ /^[0-9]+ /) {
    t = substr(line, 1, index(line, " ") - 1) + 0
    line = substr(line, index(line, " ") + 1)
  }
  actual[++na] = line
  when[na] = t
}

END {
  failed = 0
  rows = ne > na ? ne : na
  for (i = 1; i <= rows; i++) {
    mark = " "
    note = ""
    if (i > ne) { mark = "+"; note = "  (not expected)" }
    else if (i > na) { mark = "-"; note = "  (missing)" }
    else if (!words_match(expected[i], actual[i])) { mark = "!" }
    else if ((i in gap_before) && i > 1) {
      gap = when[i] - when[i - 1]
      if (when[i] == "" || when[i - 1] == "" || gap < gap_before[i]) {
        mark = "!"
        note = sprintf("  (%s ms after the line before, expected at least %d)", gap, gap_before[i])
      } else {
        note = sprintf("  (%d ms after the line before)", gap)
      }
    }
    if (mark != " ") failed = 1
    printf "%s %-28s | %s%s\n", mark, (i <= ne ? expected[i] : ""), (i <= na ? actual[i] : ""), note
  }
  if (failed) printf "%s: the record differs from what was expected (!: differs, -: missing, +: extra)\n", what
  exit failed
}
