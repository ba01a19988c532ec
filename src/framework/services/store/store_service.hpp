#pragma once
// The key-value store service (key "store"): named JSON files in the application data folder
// that pages open, read and change. A file name is a relative path inside that folder; an
// absolute path or one with ".." is refused. A file that does not parse is kept aside as
// "<name>.damaged" when it is loaded, and the store opens fresh; every write replaces the file
// atomically.
//
// Bridge commands ("plugin:store|<command>"), arguments and answers:
//   load      {path: string, options?: {defaults?: object, autoSave?: bool}}  -> rid (integer)
//             Opens the store (content = the file's object, with the defaults it lacks
//             added; the defaults alone when there is no file yet). Loading an open file answers its rid.
//             autoSave (default true) writes the file after every change.
//   get_store {path: string}                      -> rid, or null when that file is not open
//   get       {rid, key: string}                  -> [value (null if absent), exists: bool]
//   set       {rid, key: string, value: any}      -> null
//   delete    {rid, key: string}                  -> bool, whether the key was there
//   has       {rid, key: string}                  -> bool
//   keys      {rid}                               -> [string], in the order the keys were added
//   values    {rid}                               -> [any]
//   entries   {rid}                               -> [[key, value]]
//   length    {rid}                               -> integer
//   clear     {rid}                               -> null (no keys left)
//   reset     {rid}                               -> null (back to the defaults of load)
//   save      {rid}                               -> null (writes the file)
//   reload    {rid}                               -> null (reads the file again; a damaged one fails)
// rid is the unsigned integer that load answered. A change whose automatic write fails is
// undone and the call fails with the write's error. Files named as sealed are kept sealed under
// a key in the desktop's keyring (see key_value_stores.hpp); the commands do not change.
#include <string>

#include "framework/service.hpp"
#include "key_value_stores.hpp"

namespace framework::services {

class StoreService : public Service {
public:
    explicit StoreService(StoreSealing sealing = {}) : stores_(std::move(sealing)) {}

    std::string key() const override { return "store"; }
    Result<ServiceStart> start(const ApplicationHandle& app) override;
    bool handle(const std::string& command, Invocation& invocation) override;

private:
    KeyValueStores stores_;
};

}  // namespace framework::services
