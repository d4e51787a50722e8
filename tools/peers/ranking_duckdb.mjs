// The ranking's numbers for the generation level with DuckDB, the peer in the benchmark: records
// and Good records per level, printed as "level records good" lines.
// usage: node ranking_duckdb.mjs THREADS FILE...   (THREADS 0: DuckDB's default, every core)
import { DuckDBInstance } from '@duckdb/node-api';

const [threads, ...files] = process.argv.slice(2);
const instance = await DuckDBInstance.create(':memory:', threads === '0' ? {} : { threads });
const connection = await instance.connect();
// Every file as one text, split into tokens at white space and at the arrow; ten tokens a record.
const list = files.map((f) => `'${f.replaceAll("'", "''")}'`).join(', ');
const sql = `
  WITH tokens AS (
    SELECT filename, generate_subscripts(t, 1) AS i, unnest(t) AS token
    FROM (SELECT filename,
                 string_split_regex(trim(content, E' \\t\\n\\r\\x0b\\x0c'),
                                    '[ \\t\\n\\r\\x0b\\x0c]*=>[ \\t\\n\\r\\x0b\\x0c]*|[ \\t\\n\\r\\x0b\\x0c]+') AS t
          FROM read_text([${list}]))),
  records AS (
    SELECT filename, (i - 1) // 10 AS r,
           any_value(token) FILTER (WHERE (i - 1) % 10 = 2)::INTEGER AS generation,
           any_value(token) FILTER (WHERE (i - 1) % 10 = 7)::FLOAT AS first_loss,
           any_value(token) FILTER (WHERE (i - 1) % 10 = 8)::FLOAT AS second_loss
    FROM tokens GROUP BY filename, r)
  SELECT generation, count(*) AS records, count(*) FILTER (WHERE first_loss > second_loss) AS good
  FROM records GROUP BY generation ORDER BY generation`;
const reader = await connection.runAndReadAll(sql);
for (const [generation, records, good] of reader.getRows()) {
  console.log(`${generation} ${records} ${good}`);
}
