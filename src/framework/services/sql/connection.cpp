#include "connection.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "../data_file_kind.hpp"
#include "damaged_database.hpp"
#include "framework/log.hpp"
#include "framework/private_files.hpp"
#include "statement_guard.hpp"

namespace framework::services {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr const char* kLogTarget = "framework::sql";

// SQLite creates a database readable by everyone (and its journals take the database's mode):
// a missing file is created private first.
bool create_private_file(const std::filesystem::path& file, std::string& error) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFileMode);
    if (fd < 0 && errno == EEXIST) return true;
    if (fd < 0) {
        error = "failed to open database " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

// Opens the file, never through a link (`is_link` tells that one stands in its place). SQLite
// refuses a link anywhere in the path: the caller passes the file in its folder's real path.
sqlite3* open_file(const std::filesystem::path& file, std::string& error, bool& is_link) {
    is_link = false;
    if (!create_private_file(file, error)) return nullptr;
    sqlite3* db = nullptr;
    int status = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                                 nullptr);
    if (status != SQLITE_OK) {
        struct stat info {};
        is_link = db && sqlite3_extended_errcode(db) == SQLITE_CANTOPEN_SYMLINK && lstat(file.c_str(), &info) == 0 &&
                  S_ISLNK(info.st_mode);
        error = "failed to open database " + file.string() + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(status));
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    if (!guard_statements(db)) {
        error = "failed to open database " + file.string() + ": the SQLite library refused a safety setting";
        sqlite3_close_v2(db);
        return nullptr;
    }
    // Another connection to the same file (a second window) waits instead of failing at once.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return db;
}

// Keeps the file that stands in the database's place aside for the user (`why` it cannot serve).
bool keep_aside(const std::filesystem::path& file, const std::string& why, std::string& error) {
    auto kept = move_aside(file);
    if (!kept) {
        error = "database " + file.string() + " " + why + " and stays as it is: " + kept.error_text();
        log::error(kLogTarget, "{}", error);
        return false;
    }
    log::warn(kLogTarget, "database {} {}: kept as {}, a new one takes its place", file.string(), why, kept->string());
    return true;
}

// Only a damaged database is replaced: a file of another kind that a page named as a
// database (a store, the log) is refused, untouched. A file that starts as a database, or is
// named as one, counts as a database.
std::optional<std::string> not_a_database(const std::filesystem::path& file, const std::string& damage) {
    if (file_begins_with_database_header(file) || named_as_database(file)) return std::nullopt;
    const std::string what = named_as_store(file) ? "is a store's file, not a database" : "is not a database (" + damage + ")";
    return file.string() + " " + what + ", and stays as it is";
}

// SQLite takes any empty file for an empty database and writes its tables into it: an empty
// file counts as a database only when it is named as one (a database whose first table was
// never written), never a store's file or any other that a page names.
std::optional<std::string> empty_but_not_a_database(const std::filesystem::path& file) {
    struct stat info {};
    if (lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0 || named_as_database(file)) {
        return std::nullopt;
    }
    return file.string() + " is an empty file, not a database, and stays as it is";
}

// A link in place of the database, or a file that SQLite cannot read, is kept aside and a new
// database opened in its place.
sqlite3* open_database(const std::filesystem::path& named, std::string& error) {
    if (auto created = create_private_folders_or_fail(named.parent_path()); !created) {
        error = created.error_text();
        return nullptr;
    }
    // The folders above may be links of the user's own (a home on another disk); only the file
    // itself must not be one.
    std::error_code unresolved;
    const std::filesystem::path file = std::filesystem::canonical(named.parent_path(), unresolved) / named.filename();
    if (unresolved) {
        error = "failed to open database " + named.string() + ": " + unresolved.message();
        return nullptr;
    }
    if (auto refused = empty_but_not_a_database(file)) {
        error = *refused;
        log::error(kLogTarget, "{}", error);
        return nullptr;
    }
    bool is_link = false;
    sqlite3* db = open_file(file, error, is_link);
    // Through a link the database would be whatever file it points to, outside the data folder.
    if (!db && is_link && keep_aside(file, "is a link", error)) db = open_file(file, error, is_link);
    if (!db) return nullptr;
    auto damage = damage_of(db);
    if (!damage) return db;
    sqlite3_close_v2(db);
    if (auto refused = not_a_database(file, *damage)) {
        error = *refused;
        log::error(kLogTarget, "{}", error);
        return nullptr;
    }
    if (!keep_aside(file, "cannot be read (" + *damage + ")", error)) return nullptr;
    return open_file(file, error, is_link);
}

}  // namespace

Connection::Connection(std::filesystem::path file) : file_(std::move(file)) {
    worker_ = std::thread([this] { run(); });
}

Connection::~Connection() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void Connection::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (!closing_) {
            queue_.push_back(std::move(task));
            wake_.notify_one();
            return;
        }
    }
    task(nullptr, "database is closed");
}

void Connection::close(std::function<void()> closed) {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        closed_ = std::move(closed);
    }
    wake_.notify_one();
}

void Connection::run() {
    std::string error;
    sqlite3* db = open_database(file_, error);
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !queue_.empty() || closing_; });
            if (queue_.empty()) break;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task(db, error);
    }
    if (db) sqlite3_close_v2(db);
    std::function<void()> closed;
    {
        std::lock_guard lock(mutex_);
        closed = std::move(closed_);
    }
    if (closed) closed();
    finished_ = true;
}

}  // namespace framework::services
