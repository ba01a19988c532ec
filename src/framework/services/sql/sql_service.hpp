#pragma once
// The SQL service (key "sql"): SQLite databases in the application data folder. Each loaded
// database has a worker thread of its own that runs its queries in the order they came; the
// answers go back through the call's responder.
//
// Bridge commands ("plugin:sql|<command>"), arguments and answers:
//   load    {db: "sqlite:<file>"}                    -> the db string
//           Opens or creates <app data>/<file>; <file> is a relative path without "..".
//           Loading a loaded db answers at once with the same connection.
//   execute {db, query: string, values?: [any]}      -> [rowsAffected, lastInsertId]
//   select  {db, query: string, values?: [any]}      -> [{column name: value}, ...]
//   close   {db?: string}                            -> bool, whether a database was closed
//           Without db every database closes. Queries already sent still run first.
// Values are bound as parameters, never spliced into the query (see sqlite_query.hpp for
// the placeholders and value kinds). Row values: INTEGER -> integer, REAL -> number,
// TEXT -> string, NULL -> null, BLOB -> array of bytes.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connection.hpp"
#include "framework/service.hpp"

namespace framework::services {

class SqlService : public Service {
public:
    SqlService() = default;
    // Waits until every database has run its queued queries and closed.
    ~SqlService() override;

    std::string key() const override { return "sql"; }
    Result<ServiceStart> start(const ApplicationHandle& app) override;
    bool handle(const std::string& command, Invocation& invocation) override;

private:
    void load(Invocation& invocation);
    void query(Invocation& invocation, bool select);
    void close(Invocation& invocation);
    std::shared_ptr<Connection> loaded(const std::string& db);
    // Closes a connection whose database could not be opened, so the next load tries again.
    void forget(const std::string& db, const Connection* connection);
    void retire(std::shared_ptr<Connection> connection, std::function<void()> closed);

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Connection>> loaded_;
    std::vector<std::shared_ptr<Connection>> closing_;
};

}  // namespace framework::services
