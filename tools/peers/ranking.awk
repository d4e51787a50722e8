# The ranking's numbers for the generation level with awk, the peer in the benchmark: records and
# Good records per level. The files are read as one stream of tokens, as a record may span lines
# and the arrow may touch the first loss.
BEGIN { RS = "[ \t\n\r\v\f]*=>[ \t\n\r\v\f]*|[ \t\n\r\v\f]+" }
$0 != "" { k = n % 10; if (k == 2) g = $0; else if (k == 7) f = $0 + 0; else if (k == 8) { records[g + 0]++; if (f > $0 + 0) good[g + 0]++ } n++ }
END { for (l = 0; l < 5; l++) printf "%d %d %d\n", l, records[l], good[l] }
