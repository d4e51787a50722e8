# The ranking's numbers for the generation level with awk, the peer in the benchmark: records and
# Good records per level, as "level records good" lines. By default a record is a line of eleven
# fields, as the documented layout writes it; with -v tokens=1 the files are one stream of tokens
# instead, as a record may span lines and the arrow may touch the first loss.
BEGIN { if (tokens) RS = "[ \t\n\r\v\f]*=>[ \t\n\r\v\f]*|[ \t\n\r\v\f]+" }
!tokens { records[$3 + 0]++; if ($9 + 0 > $10 + 0) good[$3 + 0]++; next }
$0 != "" { k = n % 10; if (k == 2) g = $0; else if (k == 7) f = $0 + 0; else if (k == 8) { records[g + 0]++; if (f > $0 + 0) good[g + 0]++ } n++ }
END { for (l = 0; l < 5; l++) printf "%d %d %d\n", l, records[l], good[l] }
