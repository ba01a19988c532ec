#include "connection.hpp"

namespace framework::services {

namespace {

constexpr int kBusyTimeoutMs = 5000;

sqlite3* open_database(const std::filesystem::path& file, std::string& error) {
    std::error_code folder_error;
    std::filesystem::create_directories(file.parent_path(), folder_error);
    if (folder_error) {
        error = "failed to create folder " + file.parent_path().string() + ": " + folder_error.message();
        return nullptr;
    }
    sqlite3* db = nullptr;
    int status = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (status != SQLITE_OK) {
        error = "failed to open database " + file.string() + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(status));
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    // Another connection to the same file (a second window) waits instead of failing at once.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return db;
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
