// The cache of tallies: an SQLite database that keeps the tally of each file read, keyed by the
// file's path and what tells its versions apart, so that a later run takes the tally of a file
// that has not changed instead of reading it again (docs/cache.md).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "file_stamp.h"
#include "file_tally.h"
#include "quoted_path.h"

struct sqlite3;
struct sqlite3_stmt;

// Why the cache cannot be used, for a line on standard error. SQLite's own messages quote names
// from the file (a table's, a trigger's), which a file made by someone else may fill with
// escapes: every control character is shown as its C escape.
class CacheError : public std::runtime_error {
  public:
    explicit CacheError(const std::string& what) : std::runtime_error(printableText(what)) {}
};

struct CacheStats {
    std::int64_t entries = 0;
    std::int64_t bytes = 0;    // the database and its write-ahead log on disk
    std::int64_t gone = 0;     // entries whose file is no longer there
    std::int64_t changed = 0;  // entries whose file has changed since it was read
};

class TallyCache {
  public:
    enum class Opening {
        use,      // as it is, created where there is none
        rebuild,  // emptied, or made anew where it cannot be used as it is
        existing  // as it is, and only where there is one (stats and prune)
    };
    // Throws CacheError where the file at `path` cannot serve as the cache. A file that is not a
    // cache of ours (not an SQLite database, or another program's database) is never changed.
    TallyCache(const std::string& path, Opening opening);
    ~TallyCache();
    TallyCache(const TallyCache&) = delete;
    TallyCache& operator=(const TallyCache&) = delete;

    // Looks up many files in one reading of the database: far fewer locks taken and given back
    // than one reading for each. Ended by endLookups(), before any file is read.
    void beginLookups();
    void endLookups();
    // The tally kept of the file at `key` (an absolute path), named `path` as this run opens it,
    // where the file is still as `stamp` shows it and was read long enough after its last change.
    std::optional<FileTally> find(const std::string& key, const FileStamp& stamp,
                                  const std::string& path);
    // Keeps the tally of a file whose stamp was `stamp` before it was read at `readNanoseconds`
    // (the wall clock), until commit().
    void keep(const std::string& key, const FileStamp& stamp, std::int64_t readNanoseconds,
              const FileTally& tally);
    // Stores the tallies kept in one transaction, so that a run stopped on the way leaves the
    // cache as it was.
    void commit();

    CacheStats stats();
    // Drops the entries of files no longer there or changed since; returns how many.
    std::int64_t prune();

  private:
    struct Entry {
        FileStamp stamp;
        std::int64_t readNanoseconds = 0;
        std::string bytes;
    };

    void open(Opening opening);
    void close();
    void create(bool fresh);
    void check(int status, const char* doing) const;
    void execute(const char* sql);
    void useWriteAheadLog();
    void requireOnlyTheTable();
    std::int64_t pragmaValue(const char* name);

    std::string path_;
    bool emptyFirst_ = false;  // rebuild: the run's tallies replace every entry
    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    std::map<std::string, Entry> kept_;
};
