/*
 * Maps each database string to a Connection and turns the commands into tasks posted to it. A load
 * creates the connection when none is there, execute and select need one already loaded, and close
 * takes it out of loaded_. From there it moves to closing_ and stays until its worker has ended,
 * because its destructor joins the worker and must not run on that same thread. mutex_ guards both
 * containers; the queries run without it.
 */
#include "sql_service.hpp"

#include "../arguments.hpp"
#include "../respond.hpp"
#include "database_location.hpp"
#include "framework/app_handle.hpp"
#include "sqlite_query.hpp"

namespace framework::services {

SqlService::~SqlService() {
    std::map<std::string, std::shared_ptr<Connection>> loaded;
    std::vector<std::shared_ptr<Connection>> closing;
    {
        std::lock_guard lock(mutex_);
        loaded.swap(loaded_);
        closing.swap(closing_);
    }
    // Destroying them outside the lock: a worker may still take it in forget().
    loaded.clear();
    closing.clear();
}

Result<ServiceStart> SqlService::start(const ApplicationHandle&) { return ServiceStart::Continue; }

bool SqlService::handle(const std::string& command, Invocation& invocation) {
    if (command == "load") {
        load(invocation);
    } else if (command == "execute") {
        query(invocation, false);
    } else if (command == "select") {
        query(invocation, true);
    } else if (command == "close") {
        close(invocation);
    } else {
        return false;
    }
    return true;
}

std::shared_ptr<Connection> SqlService::loaded(const std::string& db) {
    std::lock_guard lock(mutex_);
    auto it = loaded_.find(db);
    return it == loaded_.end() ? nullptr : it->second;
}

// Erasing an ended connection joins its worker under the lock without a long wait: finished()
// turns true as the worker's last step, after its tasks and its closed callback.
void SqlService::retire(std::shared_ptr<Connection> connection, std::function<void()> closed) {
    // Called with mutex_ held. Workers that have ended are joined here rather than by
    // themselves.
    std::erase_if(closing_, [](const auto& old) { return old->finished(); });
    connection->close(std::move(closed));
    closing_.push_back(std::move(connection));
}

// Several loads may wait on one connection that failed to open, and each calls this. The first
// call removes it; a later one finds no entry, or a newer connection under the same name, which
// the pointer comparison leaves alone.
void SqlService::forget(const std::string& db, const Connection* connection) {
    std::lock_guard lock(mutex_);
    auto it = loaded_.find(db);
    if (it == loaded_.end() || it->second.get() != connection) return;
    auto failed = std::move(it->second);
    loaded_.erase(it);
    // The worker itself runs this: only mark it closing; the service joins it later.
    failed->close(nullptr);
    closing_.push_back(std::move(failed));
}

void SqlService::load(Invocation& invocation) {
    Arguments args(invocation);
    const Responder& responder = invocation.responder;
    auto db = args.string("db");
    if (!db) return responder.reject(db.error_text());
    auto folder = invocation.app.app_data_dir();
    if (!folder) return responder.reject(folder.error_text());
    auto file = database_file(*folder, *db);
    if (!file) return responder.reject(file.error_text());

    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(mutex_);
        auto& slot = loaded_[*db];
        if (!slot) slot = std::make_shared<Connection>(*file);
        connection = slot;
    }
    // Posted after the lock is released: on a closing connection post() runs the task at once on
    // this thread, and forget() would then wait for a mutex this thread holds. The raw pointer is
    // compared, not followed; a shared one could leave the worker to drop the last reference and
    // join itself.
    connection->post([this, responder, db = *db, connection = connection.get()](sqlite3* open, const std::string& error) {
        if (open) return responder.resolve(db);
        forget(db, connection);
        responder.reject(error);
    });
}

void SqlService::query(Invocation& invocation, bool select) {
    Arguments args(invocation);
    const Responder& responder = invocation.responder;
    auto db = args.string("db");
    if (!db) return responder.reject(db.error_text());
    auto text = args.string("query");
    if (!text) return responder.reject(text.error_text());
    auto values = args.array_or_empty("values");
    if (!values) return responder.reject(values.error_text());
    // This reference keeps the connection alive through post(). If a close comes in between, the
    // task gets a null database and rejects the call.
    auto connection = loaded(*db);
    if (!connection) return responder.reject("database " + *db + " is not loaded");
    connection->post([responder, select, text = std::move(*text), values = std::move(*values)](
                         sqlite3* open, const std::string& error) {
        if (!open) return responder.reject(error);
        respond(responder, select ? run_select(open, text, values) : run_execute(open, text, values));
    });
}

void SqlService::close(Invocation& invocation) {
    Arguments args(invocation);
    const Responder& responder = invocation.responder;
    std::vector<std::shared_ptr<Connection>> closing;
    std::lock_guard lock(mutex_);
    if (args.has("db")) {
        auto db = args.string("db");
        if (!db) return responder.reject(db.error_text());
        auto it = loaded_.find(*db);
        if (it != loaded_.end()) {
            closing.push_back(std::move(it->second));
            loaded_.erase(it);
        }
    } else {
        for (auto& [name, connection] : loaded_) closing.push_back(std::move(connection));
        loaded_.clear();
    }
    if (closing.empty()) return responder.resolve(false);
    // Answers once the last of them has closed.
    auto remaining = std::make_shared<std::atomic<std::size_t>>(closing.size());
    // The counter holds the full number before the first worker is told to close, so an early
    // finisher cannot answer for the rest. With three databases it goes 3, 2, 1, 0, and the last
    // worker resolves.
    for (auto& connection : closing) {
        retire(std::move(connection), [responder, remaining] {
            if (--*remaining == 0) responder.resolve(true);
        });
    }
}

}  // namespace framework::services
