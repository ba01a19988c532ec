#pragma once
// One open database and the worker thread that owns it: the database is opened, queried and
// closed on that thread only, one task at a time in the order they were posted, so no query
// ever runs on the event-loop thread.
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace framework::services {

class Connection {
public:
    // The open database, or null with the reason it could not be opened (or is closed).
    using Task = std::function<void(sqlite3* db, const std::string& error)>;

    // Starts the worker, which first creates the file's folder and opens (or creates) the file.
    explicit Connection(std::filesystem::path file);
    // Closes (after the queued tasks) and waits for the worker.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void post(Task task);
    // The queued tasks still run; then the database closes and `closed` runs on the worker.
    // Tasks posted later get the error "database is closed" at once.
    void close(std::function<void()> closed);
    bool finished() const { return finished_.load(); }

private:
    void run();

    std::filesystem::path file_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    bool closing_ = false;
    std::function<void()> closed_;
    std::atomic<bool> finished_{false};
    std::thread worker_;
};

}  // namespace framework::services
