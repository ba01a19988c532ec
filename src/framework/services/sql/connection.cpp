#include "connection.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

sqlite3* open_file(const std::filesystem::path& file, std::string& error) {
    if (!create_private_file(file, error)) return nullptr;
    sqlite3* db = nullptr;
    int status = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (status != SQLITE_OK) {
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

// A file that SQLite cannot read is kept aside and a new database opened in its place.
sqlite3* open_database(const std::filesystem::path& file, std::string& error) {
    if (auto created = create_private_folders_or_fail(file.parent_path()); !created) {
        error = created.error_text();
        return nullptr;
    }
    sqlite3* db = open_file(file, error);
    if (!db) return nullptr;
    auto damage = damage_of(db);
    if (!damage) return db;
    sqlite3_close_v2(db);
    auto kept = move_aside(file);
    if (!kept) {
        error = "database " + file.string() + " cannot be read (" + *damage + ") and stays as it is: " + kept.error_text();
        log::error(kLogTarget, "{}", error);
        return nullptr;
    }
    log::warn(kLogTarget, "database {} cannot be read ({}): kept as {}, a new one takes its place", file.string(),
              *damage, kept->string());
    return open_file(file, error);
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
