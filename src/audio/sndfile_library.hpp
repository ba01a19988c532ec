#pragma once
// libsndfile, opened when the first recording is written rather than linked: linked, it loads
// with its codecs (FLAC, Vorbis, MPEG) into every start, ahead of the main window's page.
#include <sndfile.h>

#include "framework/result.hpp"

namespace app_lib::audio {

// The libsndfile functions the WAV writer calls.
struct SndfileLibrary {
    decltype(&sf_close) close;
    decltype(&sf_error) error;
    decltype(&sf_error_number) error_number;
    decltype(&sf_open_fd) open_fd;
    decltype(&sf_strerror) strerror;
    decltype(&sf_write_short) write_short;
    decltype(&sf_write_sync) write_sync;
};

// Opens libsndfile once and answers its functions; fails with the loader's reason when the
// library or one of its functions is missing. Thread-safe.
framework::Result<const SndfileLibrary*> sndfile_library();

}  // namespace app_lib::audio
