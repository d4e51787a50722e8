# The ranking's numbers for the generation level with awk, the peer in the benchmark: records and
# Good records per level, as "level records good" lines. By default a record is a line of eleven
# fields, as the documented layout writes it; with -v tokens=1 the files are one stream of tokens
# instead, as a record may span lines and the arrow may touch the first loss.
BEGIN { if (tokens) RS = "[ \t\n\r\v\f]*=>[ \t\n\r\v\f]*|[ \t\n\r\v\f]+" }
!tokens { records[$3 + 0]++; if ($9 + 0 > $10 + 0) good[$3 + 0]++; next }
# A sign right after a digit or a point starts the next number ("5-3" is two), as in the varied
# layout's glued fields.
function take(t) { k = n % 10; if (k == 2) g = t; else if (k == 7) f = t + 0; else if (k == 8) { records[g + 0]++; if (f > t + 0) good[g + 0]++ } n++ }
$0 != "" { s = $0; while (match(s, /[0-9.][-+]/)) { take(substr(s, 1, RSTART)); s = substr(s, RSTART + 1) } take(s) }
END { for (l = 0; l < 5; l++) printf "%d %d %d\n", l, records[l], good[l] }
