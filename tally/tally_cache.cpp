#include "tally_cache.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <tuple>
#include <vector>

#include "foreign_link.h"
#include "quoted_path.h"
#include "tally_bytes.h"

namespace {

// Marks a database as a cache of tallies ("CTAL"); the layout of its table has a version of its
// own, which a later layout raises.
constexpr std::uint32_t applicationId = 0x4354414c;
constexpr int layoutVersion = 1;

// How long a run waits for another that is storing its tallies in the same cache.
constexpr int busyMilliseconds = 10000;

std::string systemError(const char* doing) {
    return std::string(doing) + ": " + std::strerror(errno);
}

// Said where a symbolic link is found on the way to the cache once its links were looked at: it
// was put there as the cache was opened, and is not followed, whose ever it is.
constexpr const char* linkPutInPlace =
    "it, or a folder on its way, became a symbolic link as it was opened (not followed)";

// What the first 100 bytes of the file say, read before SQLite opens it: SQLite would change a
// database that is not ours where it found a journal of its to play back.
struct Header {
    enum class Kind { none, empty, notSqlite, sqlite } kind = Kind::none;
    std::uint32_t application = 0;
    std::uint32_t version = 0;
};

std::uint32_t bigEndian32(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

Header readHeader(const std::string& path) {
    Header header;
    // Without waiting for a writer, should the path be a pipe.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) {
            return header;
        }
        throw CacheError(errno == ELOOP ? linkPutInPlace : systemError("cannot open"));
    }
    // SQLite would make its journal beside a device (/dev/null-journal) and wait on a pipe.
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw CacheError("not a regular file (left as it is)");
    }
    unsigned char bytes[100];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t count = ::read(descriptor, bytes + got, sizeof bytes - got);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            const std::string why = systemError("cannot read");
            ::close(descriptor);
            throw CacheError(why);
        }
        if (count == 0) {
            break;
        }
        got += static_cast<std::size_t>(count);
    }
    ::close(descriptor);
    if (got == 0) {
        header.kind = Header::Kind::empty;
    } else if (got < sizeof bytes || std::memcmp(bytes, "SQLite format 3", 16) != 0) {
        header.kind = Header::Kind::notSqlite;
    } else {
        header.kind = Header::Kind::sqlite;
        header.version = bigEndian32(bytes + 60);
        header.application = bigEndian32(bytes + 68);
    }
    return header;
}

bool ours(const Header& header) {
    return header.kind == Header::Kind::sqlite && header.application == applicationId;
}

constexpr const char* foreign =
    "not a cache of tallies: another program's database (left as it is)";

std::string versionProblem(std::uint32_t version) {
    if (version > layoutVersion) {
        return "made by a newer comparison_summary (cache version " + std::to_string(version) +
               ", this one reads version " + std::to_string(layoutVersion) +
               "); --cache-rebuild starts it anew";
    }
    return "a cache of an unknown version " + std::to_string(version) +
           "; --cache-rebuild starts it anew";
}

// SQLite keeps no sum of the rows it stores: a bit changed on disk would pass unseen. Each entry
// carries one of its own, over the key, the stamp and the tally, in 8-byte words.
class Checksum {
  public:
    void add(std::uint64_t word) {
        hash_ ^= word;
        hash_ *= 0x100000001b3;
        hash_ ^= hash_ >> 29;
    }
    void add(const std::string& bytes) {
        add(bytes.size());
        std::size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8) {
            add(littleEndian(bytes.data() + i, 8));
        }
        add(littleEndian(bytes.data() + i, bytes.size() - i));
    }
    std::int64_t value() const { return static_cast<std::int64_t>(hash_); }

  private:
    static std::uint64_t littleEndian(const char* bytes, std::size_t count) {
        std::uint64_t word = 0;
        if (count == 8) {
            // A whole word at once: the entry's tally is read back at every run.
            std::memcpy(&word, bytes, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            word = __builtin_bswap64(word);
#endif
            return word;
        }
        for (std::size_t k = 0; k < count; ++k) {
            word |= std::uint64_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
        }
        return word;
    }
    std::uint64_t hash_ = 0xcbf29ce484222325;
};

std::int64_t checksumOf(const std::string& key, const FileStamp& stamp,
                        std::int64_t readNanoseconds, const std::string& bytes) {
    Checksum sum;
    sum.add(key);
    sum.add(stamp.identity.device);
    sum.add(stamp.identity.inode);
    sum.add(static_cast<std::uint64_t>(stamp.identity.size));
    sum.add(static_cast<std::uint64_t>(stamp.identity.modifiedNanoseconds));
    sum.add(static_cast<std::uint64_t>(stamp.changedNanoseconds));
    sum.add(static_cast<std::uint64_t>(readNanoseconds));
    sum.add(bytes);
    return sum.value();
}

// A statement, finalized when it goes.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
            throw CacheError(sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // True for a row, false at the end.
    bool step() {
        const int status = sqlite3_step(statement_);
        if (status == SQLITE_ROW) {
            return true;
        }
        if (status == SQLITE_DONE) {
            return false;
        }
        throw CacheError(sqlite3_errmsg(db_));
    }
    void reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    void bind(int column, const std::string& bytes) {
        sqlite3_bind_blob64(statement_, column, bytes.data(), bytes.size(), SQLITE_STATIC);
    }
    void bind(int column, std::int64_t value) { sqlite3_bind_int64(statement_, column, value); }
    // The stamp in the five columns from `column` on.
    void bind(int column, const FileStamp& stamp) {
        bind(column, static_cast<std::int64_t>(stamp.identity.device));
        bind(column + 1, static_cast<std::int64_t>(stamp.identity.inode));
        bind(column + 2, stamp.identity.size);
        bind(column + 3, stamp.identity.modifiedNanoseconds);
        bind(column + 4, stamp.changedNanoseconds);
    }

    std::int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }
    std::string bytes(int column) {
        const void* data = sqlite3_column_blob(statement_, column);
        const int size = sqlite3_column_bytes(statement_, column);
        return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size);
    }
    FileStamp stamp(int column) {
        FileStamp stamp;
        stamp.identity.device = static_cast<std::uint64_t>(integer(column));
        stamp.identity.inode = static_cast<std::uint64_t>(integer(column + 1));
        stamp.identity.size = integer(column + 2);
        stamp.identity.modifiedNanoseconds = integer(column + 3);
        stamp.changedNanoseconds = integer(column + 4);
        return stamp;
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

constexpr const char* createTable =
    "CREATE TABLE tallies ("
    " path BLOB PRIMARY KEY,"  // absolute, as bytes
    " device INTEGER NOT NULL, inode INTEGER NOT NULL, size INTEGER NOT NULL,"
    " modified_ns INTEGER NOT NULL, changed_ns INTEGER NOT NULL,"
    " read_ns INTEGER NOT NULL,"  // the wall clock as the file was read
    " tally BLOB NOT NULL,"       // tallyBytes()
    " checksum INTEGER NOT NULL"
    ") WITHOUT ROWID";

constexpr const char* selectEntry =
    "SELECT device, inode, size, modified_ns, changed_ns, read_ns, tally, checksum FROM tallies "
    "WHERE path = ?";

void removeIfThere(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw CacheError(systemError(("cannot remove " + path).c_str()));
    }
}

// A cache, or a log or an index of SQLite's beside it, that its user may not write (made
// read-only, or on a read-only file system) is left alone: SQLite would read it, but make its log
// and index with the cache's own permissions and leave them there, read-only, and so keep the
// cache from use once it could be written again. Not even --cache-rebuild replaces it.
void refuseReadOnly(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string file = path + suffix;
        if (::access(file.c_str(), F_OK) != 0 || ::access(file.c_str(), W_OK) == 0) {
            continue;
        }
        const std::string which =
            *suffix == '\0' ? ""
                            : "its " + quotedPath(file.substr(file.find_last_of('/') + 1)) + " is ";
        throw CacheError(which + systemError("not writable") + " (left as it is)");
    }
}

// The file at the end of the cache's links, named from the root without a link on the way: SQLite
// is told to refuse every link there (SQLITE_OPEN_NOFOLLOW), and so follows none that another
// user puts in place of the file or of a folder between the look at the links and the opening.
// A folder that cannot be named so (not there) is left to SQLite, which fails on it.
std::string placeWithoutLinks(const std::string& end) {
    const std::size_t slash = end.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : end.substr(0, slash));
    std::error_code error;
    const std::string resolved = std::filesystem::canonical(folder, error).string();
    if (error) {
        return end;
    }
    const std::string name = slash == std::string::npos ? end : end.substr(slash + 1);
    return (resolved == "/" ? "" : resolved) + "/" + name;
}

}  // namespace

TallyCache::TallyCache(const std::string& path, Opening opening) : path_(path) {
    // SQLite follows a link to where it leads: onto an empty file it would write a database. Its
    // log and index it opens beside the file the links lead to, following links there the same
    // way.
    const std::string foreign = "is a symbolic link that another user made, or leads through one";
    const LinkEnd database = followLinks(path_);
    if (database.throughAnothersLink) {
        throw CacheError("it " + foreign);
    }
    // The walk stops at a link only where the links loop, which the opening would report as it
    // reports a link put in place.
    struct stat end {};
    if (::lstat(database.path.c_str(), &end) == 0 && S_ISLNK(end.st_mode)) {
        throw CacheError(std::string("cannot open: ") + std::strerror(ELOOP));
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const std::string file = database.path + suffix;
        if (leadsThroughAnothersLink(file)) {
            throw CacheError("its " + quotedPath(file.substr(file.find_last_of('/') + 1)) + " " +
                             foreign);
        }
    }
    // From here on, every file of the cache's is named by where the links lead.
    path_ = placeWithoutLinks(database.path);
    refuseReadOnly(path_);
    try {
        if (opening != Opening::rebuild) {
            open(opening);
            return;
        }
        try {
            open(Opening::use);
        } catch (const CacheError&) {
            // Only a cache of ours is made anew: any other file stays as it is.
            if (!ours(readHeader(path_))) {
                throw;
            }
            close();
            for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
                removeIfThere(path_ + suffix);
            }
            open(Opening::use);
        }
        emptyFirst_ = true;
    } catch (const CacheError&) {
        close();
        throw;
    }
}

TallyCache::~TallyCache() {
    close();
}

void TallyCache::close() {
    sqlite3_finalize(select_);
    select_ = nullptr;
    sqlite3_close(db_);
    db_ = nullptr;
}

void TallyCache::check(int status, const char* doing) const {
    if (status != SQLITE_OK) {
        throw CacheError(std::string(doing) + ": " + sqlite3_errmsg(db_));
    }
}

std::int64_t TallyCache::pragmaValue(const char* name) {
    Statement pragma(db_, (std::string("PRAGMA ") + name).c_str());
    if (!pragma.step()) {
        throw CacheError(std::string("PRAGMA ") + name + ": no value");
    }
    return pragma.integer(0);
}

void TallyCache::execute(const char* sql) {
    check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), sql);
}

// Switching a new cache to the log takes the only lock on the file. Where another run holds a
// lock on it too (two runs making one cache at the same moment), SQLite answers "busy" at once
// instead of waiting, since two runs that both waited could wait for each other; so the switch is
// tried again, for as long as the busy timeout allows. Once the cache is in the log's mode, which
// it keeps, the switch changes nothing and takes no such lock.
void TallyCache::useWriteAheadLog() {
    constexpr int pauseMilliseconds = 5;
    for (int waited = 0;; waited += pauseMilliseconds) {
        const int status =
            sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        if (status != SQLITE_BUSY || waited >= busyMilliseconds) {
            check(status, "PRAGMA journal_mode = WAL");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMilliseconds));
    }
}

void TallyCache::open(Opening opening) {
    const Header header = readHeader(path_);
    if (header.kind == Header::Kind::none && opening == Opening::existing) {
        throw CacheError("no cache there");
    }
    if (header.kind == Header::Kind::empty && opening == Opening::existing) {
        throw CacheError("an empty file, not a cache");
    }
    if (header.kind == Header::Kind::notSqlite) {
        throw CacheError("not a cache of tallies: not an SQLite database (left as it is)");
    }
    // An SQLite database not marked as anyone's may be a cache that another run is making.
    const bool marked = header.kind == Header::Kind::sqlite && header.application != 0;
    if (marked && header.application != applicationId) {
        throw CacheError(foreign);
    }
    if (marked && header.version != layoutVersion) {
        throw CacheError(versionProblem(header.version));
    }
    if (!marked && header.kind == Header::Kind::sqlite && opening == Opening::existing) {
        throw CacheError(foreign);
    }
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW |
                      (opening == Opening::existing ? 0 : SQLITE_OPEN_CREATE);
    const int status = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
    if (status != SQLITE_OK) {
        if (db_ != nullptr && sqlite3_extended_errcode(db_) == SQLITE_CANTOPEN_SYMLINK) {
            throw CacheError(linkPutInPlace);
        }
        throw CacheError(db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(status));
    }
    sqlite3_busy_timeout(db_, busyMilliseconds);
    // The file may be someone else's: nothing its schema names runs with more than plain SQL.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    if (!marked) {
        create(header.kind != Header::Kind::sqlite);
    }
    // The header may be older than the log: what SQLite reads is what counts.
    const std::int64_t application = pragmaValue("application_id");
    const std::int64_t version = pragmaValue("user_version");
    if (static_cast<std::uint32_t>(application) != applicationId) {
        throw CacheError(foreign);
    }
    if (version != layoutVersion) {
        throw CacheError(versionProblem(static_cast<std::uint32_t>(version)));
    }
    requireOnlyTheTable();
    // Readers never wait for a writer, and a writer for no reader; a crash loses at most the last
    // run's tallies, never the cache.
    useWriteAheadLog();
    execute("PRAGMA synchronous = NORMAL");
    check(sqlite3_prepare_v2(db_, selectEntry, -1, &select_, nullptr), "cannot read the cache");
}

// A new cache: its table, marked as ours, in one transaction. Another run may be making it at the
// same moment, and one of them does. A database that holds anything already is left as it is.
void TallyCache::create(bool fresh) {
    if (fresh) {
        // Before the first table (SQLite takes it in no transaction), so that the pages prune
        // frees go back to the file system. Only where there was nothing: it writes the header.
        execute("PRAGMA auto_vacuum = INCREMENTAL");
    }
    execute("BEGIN IMMEDIATE");
    try {
        std::int64_t tables = 0;
        {
            Statement count(db_, "SELECT count(*) FROM sqlite_master");
            count.step();
            tables = count.integer(0);
        }
        if (tables == 0 && pragmaValue("application_id") == 0) {
            execute(createTable);
            execute(("PRAGMA application_id = " + std::to_string(applicationId)).c_str());
            execute(("PRAGMA user_version = " + std::to_string(layoutVersion)).c_str());
        }
        execute("COMMIT");
    } catch (const CacheError&) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// A database marked as a cache by hand could hold a view or a virtual table in the table's place,
// or triggers that would run with every entry stored: a cache holds its one table, as made here,
// and nothing else, so no statement of the file's own ever runs.
void TallyCache::requireOnlyTheTable() {
    Statement schema(db_, "SELECT type, name, sql FROM sqlite_master");
    int entries = 0;
    bool table = false;
    while (schema.step()) {
        ++entries;
        table = schema.bytes(0) == "table" && schema.bytes(1) == "tallies" &&
                schema.bytes(2) == createTable;
    }
    if (entries != 1 || !table) {
        throw CacheError(
            "not a cache of tallies: it holds more than the table of tallies; --cache-rebuild "
            "starts it anew");
    }
}

void TallyCache::beginLookups() {
    execute("BEGIN");
}

void TallyCache::endLookups() {
    sqlite3_reset(select_);
    execute("COMMIT");
}

std::optional<FileTally> TallyCache::find(const std::string& key, const FileStamp& stamp,
                                          const std::string& path) {
    if (emptyFirst_) {
        return std::nullopt;
    }
    sqlite3_reset(select_);
    sqlite3_bind_blob64(select_, 1, key.data(), key.size(), SQLITE_STATIC);
    const int status = sqlite3_step(select_);
    if (status == SQLITE_DONE) {
        return std::nullopt;
    }
    if (status != SQLITE_ROW) {
        throw CacheError(sqlite3_errmsg(db_));
    }
    FileStamp stored;
    stored.identity.device = static_cast<std::uint64_t>(sqlite3_column_int64(select_, 0));
    stored.identity.inode = static_cast<std::uint64_t>(sqlite3_column_int64(select_, 1));
    stored.identity.size = sqlite3_column_int64(select_, 2);
    stored.identity.modifiedNanoseconds = sqlite3_column_int64(select_, 3);
    stored.changedNanoseconds = sqlite3_column_int64(select_, 4);
    const std::int64_t readNanoseconds = sqlite3_column_int64(select_, 5);
    if (stored != stamp) {
        return std::nullopt;  // another version of the file, read again
    }
    const void* blob = sqlite3_column_blob(select_, 6);
    const std::string bytes(static_cast<const char*>(blob),
                            blob == nullptr ? 0 : sqlite3_column_bytes(select_, 6));
    const std::int64_t checksum = sqlite3_column_int64(select_, 7);
    sqlite3_reset(select_);
    if (checksumOf(key, stored, readNanoseconds, bytes) != checksum) {
        throw CacheError("the entry of " + quotedPath(key) +
                         " is damaged; --cache-rebuild starts it anew");
    }
    if (stamp.identity.modifiedNanoseconds >= readNanoseconds - racyNanoseconds) {
        return std::nullopt;  // read too soon after it was written: read again
    }
    try {
        FileTally tally = tallyOfBytes(path, bytes);
        if (tally.identity != stamp.identity) {
            throw std::runtime_error("another file's identity");
        }
        return tally;
    } catch (const std::runtime_error& error) {
        throw CacheError("the entry of " + quotedPath(key) + " is damaged (" + error.what() +
                         "); --cache-rebuild starts it anew");
    }
}

void TallyCache::keep(const std::string& key, const FileStamp& stamp, std::int64_t readNanoseconds,
                      const FileTally& tally) {
    kept_[key] = Entry{stamp, readNanoseconds, tallyBytes(tally)};
}

void TallyCache::commit() {
    if (kept_.empty() && !emptyFirst_) {
        return;
    }
    execute("BEGIN IMMEDIATE");
    try {
        if (emptyFirst_) {
            execute("DELETE FROM tallies");
        }
        Statement insert(db_, "INSERT OR REPLACE INTO tallies VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const auto& [key, entry] : kept_) {
            insert.bind(1, key);
            insert.bind(2, entry.stamp);
            insert.bind(7, entry.readNanoseconds);
            insert.bind(8, entry.bytes);
            insert.bind(9, checksumOf(key, entry.stamp, entry.readNanoseconds, entry.bytes));
            insert.step();
            insert.reset();
        }
        execute("COMMIT");
    } catch (const CacheError&) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    kept_.clear();
    emptyFirst_ = false;
}

CacheStats TallyCache::stats() {
    CacheStats stats;
    Statement entries(db_,
                      "SELECT path, device, inode, size, modified_ns, changed_ns FROM tallies");
    while (entries.step()) {
        ++stats.entries;
        const std::optional<FileStamp> now = regularFileStamp(entries.bytes(0));
        if (!now) {
            ++stats.gone;
        } else if (*now != entries.stamp(1)) {
            ++stats.changed;
        }
    }
    for (const char* suffix : {"", "-wal"}) {
        struct stat status;
        if (::stat((path_ + suffix).c_str(), &status) == 0) {
            stats.bytes += static_cast<std::int64_t>(status.st_size);
        }
    }
    return stats;
}

std::int64_t TallyCache::prune() {
    // The files are looked at before the transaction, so that other runs are not kept waiting;
    // an entry is dropped only if it is still the one looked at.
    struct Dropped {
        std::string key;
        FileStamp stamp;
        std::int64_t readNanoseconds;
    };
    std::vector<Dropped> dropped;
    {
        Statement entries(
            db_, "SELECT path, device, inode, size, modified_ns, changed_ns, read_ns FROM tallies");
        while (entries.step()) {
            const std::string key = entries.bytes(0);
            const FileStamp stamp = entries.stamp(1);
            const std::optional<FileStamp> now = regularFileStamp(key);
            if (!now || *now != stamp) {
                dropped.push_back({key, stamp, entries.integer(6)});
            }
        }
    }
    execute("BEGIN IMMEDIATE");
    std::int64_t count = 0;
    try {
        Statement remove(db_,
                         "DELETE FROM tallies WHERE path = ? AND device = ? AND inode = ? AND "
                         "size = ? AND modified_ns = ? AND changed_ns = ? AND read_ns = ?");
        for (const Dropped& entry : dropped) {
            remove.bind(1, entry.key);
            remove.bind(2, entry.stamp);
            remove.bind(7, entry.readNanoseconds);
            remove.step();
            count += sqlite3_changes(db_);
            remove.reset();
        }
        execute("COMMIT");
    } catch (const CacheError&) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // The pages freed go back to the file system.
    execute("PRAGMA incremental_vacuum");
    return count;
}
