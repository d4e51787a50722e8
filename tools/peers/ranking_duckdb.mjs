// The ranking's numbers for the generation level with DuckDB, the peer in the benchmark: records
// and Good records per level, printed as "level records good" lines.
// usage: node ranking_duckdb.mjs lines|tokens THREADS FILE...   (THREADS 0: every core)
//   lines   a record a line, fields split at tabs, as the documented layout writes it
//   tokens  every file one text, split at white space, at the arrow and before a sign that follows
//           a digit or a point ("5-3" is two numbers): ten tokens a record
import { statSync } from 'node:fs';
import { DuckDBInstance } from '@duckdb/node-api';

const [mode, threads, ...named] = process.argv.slice(2);
// An empty file holds no record, and the CSV reader refuses it.
const files = named.filter((f) => statSync(f).size > 0);
const instance = await DuckDBInstance.create(':memory:', threads === '0' ? {} : { threads });
const connection = await instance.connect();
const list = files.map((f) => `'${f.replaceAll("'", "''")}'`).join(', ');
const space = '[ \\t\\n\\r\\x0b\\x0c]';
const columns = Array.from({ length: 10 }, (_, i) => `'c${i}': 'VARCHAR'`).join(', ');
const records = mode === 'lines' ? `
  records AS (
    SELECT c2::INTEGER AS generation,
           split_part(trim(c8), '  ', 1)::FLOAT AS first_loss,
           split_part(trim(c8), '  ', 2)::FLOAT AS second_loss
    FROM read_csv([${list}], delim = '\\t', header = false, quote = '', escape = '',
                  columns = {${columns}}))` : `
  tokens AS (
    SELECT filename, generate_subscripts(t, 1) AS i, unnest(t) AS token
    FROM (SELECT filename,
                 string_split_regex(
                     regexp_replace(regexp_replace(content, '^${space}+|${space}+$', '', 'g'),
                                    '([0-9.])([+-])', '\\1 \\2', 'g'),
                     '${space}*=>${space}*|${space}+') AS t
          FROM read_text([${list}]))),
  records AS (
    SELECT any_value(token) FILTER (WHERE (i - 1) % 10 = 2)::INTEGER AS generation,
           any_value(token) FILTER (WHERE (i - 1) % 10 = 7)::FLOAT AS first_loss,
           any_value(token) FILTER (WHERE (i - 1) % 10 = 8)::FLOAT AS second_loss
    FROM tokens GROUP BY filename, (i - 1) // 10)`;
const reader = await connection.runAndReadAll(`WITH ${records}
  SELECT generation, count(*), count(*) FILTER (WHERE first_loss > second_loss)
  FROM records WHERE generation IS NOT NULL GROUP BY generation ORDER BY generation`);
for (const [generation, count, good] of reader.getRows()) {
  console.log(`${generation} ${count} ${good}`);
}
