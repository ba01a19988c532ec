/*
 * Loads libsndfile at run time and fills a table with its entry points, so a missing library
 * becomes an error the caller can handle instead of a program that does not start.
 */
#include "audio/sndfile_library.hpp"

#include "framework/shared_library.hpp"

namespace app_lib::audio {
namespace {

framework::Result<SndfileLibrary> open_sndfile_library() {
    auto library = framework::SharedLibrary::open("libsndfile.so.1", "libsndfile");
    if (!library) return library.error();
    SndfileLibrary functions{};
    library->resolve("sf_close", functions.close);
    library->resolve("sf_error", functions.error);
    library->resolve("sf_error_number", functions.error_number);
    library->resolve("sf_open_fd", functions.open_fd);
    library->resolve("sf_strerror", functions.strerror);
    library->resolve("sf_write_short", functions.write_short);
    library->resolve("sf_write_sync", functions.write_sync);
    // Asked once after the last lookup, so a table with an unresolved pointer is not handed out as
    // a success.
    if (auto resolved = library->all_resolved(); !resolved) return resolved.error();
    return functions;
}

}  // namespace

framework::Result<const SndfileLibrary*> sndfile_library() { return framework::opened_once<open_sndfile_library>(); }

}  // namespace app_lib::audio
