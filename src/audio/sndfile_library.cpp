#include "audio/sndfile_library.hpp"

#include "framework/shared_library.hpp"

namespace app_lib::audio {
namespace {

framework::Result<SndfileLibrary> open_sndfile() {
    auto library = framework::SharedLibrary::open("libsndfile.so.1", "libsndfile");
    if (!library) return library.error();
    SndfileLibrary sndfile{};
    library->resolve("sf_open_fd", sndfile.open_fd);
    library->resolve("sf_write_short", sndfile.write_short);
    library->resolve("sf_write_sync", sndfile.write_sync);
    library->resolve("sf_error", sndfile.error);
    library->resolve("sf_strerror", sndfile.strerror);
    library->resolve("sf_error_number", sndfile.error_number);
    library->resolve("sf_close", sndfile.close);
    if (auto resolved = library->all_resolved(); !resolved) return resolved.error();
    return sndfile;
}

}  // namespace

framework::Result<const SndfileLibrary*> sndfile_library() { return framework::opened_once<open_sndfile>(); }

}  // namespace app_lib::audio
