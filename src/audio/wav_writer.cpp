/*
 * Writes mono 16-bit WAV files through libsndfile on a descriptor opened here. create_wav_file
 * comes first: it loads the library, creates the file and joins a WavWriter, which gathers samples
 * in a block, to a sink that owns both the libsndfile handle and the descriptor. A recording ends
 * with finalize, which writes the last block and reports errors, or with discard, which closes
 * without writing that block. Both drop the sink.
 */
#include "audio/wav_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "audio/sndfile_library.hpp"
#include "framework/private_files.hpp"

namespace app_lib::audio {

namespace {

// libsndfile's functions: a sink exists only once `create_wav_file` opened the library. Kept
// once, since every block of a recording is written through them.
const SndfileLibrary& sndfile() {
    static const SndfileLibrary* const library = sndfile_library().value();
    return *library;
}

class SndfileSink : public WavSink {
public:
    SndfileSink(SNDFILE* file, int fd) : file_(file), fd_(fd) {}
    ~SndfileSink() override { abandon(); }

    framework::Result<void> write(const int16_t* samples, std::size_t count) override {
        if (!file_) return framework::make_error("the file is closed");
        sf_count_t written = sndfile().write_short(file_, samples, static_cast<sf_count_t>(count));
        if (written != static_cast<sf_count_t>(count)) {
            const char* reason = sndfile().strerror(file_);
            return framework::make_error(reason && *reason && sndfile().error(file_) != SF_ERR_NO_ERROR
                                             ? std::string(reason)
                                             : std::string(std::strerror(errno)));
        }
        return {};
    }

    framework::Result<void> finish() override {
        if (!file_) return framework::make_error("the file is closed");
        SNDFILE* file = file_;
        // Cleared at the start, so a later write or finish is refused and the destructor does not
        // close the handle again.
        file_ = nullptr;
        sndfile().write_sync(file);
        // sf_write_sync returns nothing, so its failure shows only in the handle's error state.
        // Code and text are taken before the close, which frees the handle.
        int error = sndfile().error(file);
        std::string reason = error != SF_ERR_NO_ERROR ? sndfile().strerror(file) : "";
        int closed = sndfile().close(file);
        int fd_closed = ::close(fd_);
        int fd_error = errno;
        fd_ = -1;
        // All closing is done by now; the earliest failure is the one reported.
        if (error != SF_ERR_NO_ERROR) return framework::make_error(reason);
        if (closed != 0) return framework::make_error(sndfile().error_number(closed));
        if (fd_closed != 0) return framework::make_error(std::strerror(fd_error));
        return {};
    }

    void abandon() override {
        if (file_) sndfile().close(file_);
        if (fd_ >= 0) ::close(fd_);
        file_ = nullptr;
        fd_ = -1;
    }

private:
    SNDFILE* file_;
    int fd_;
};

}  // namespace

framework::Result<void> WavWriter::flush() {
    if (used_ == 0) return {};
    std::size_t count = used_;
    // Reset before the write, so a block that fails is dropped and not sent a second time.
    used_ = 0;
    auto written = sink_->write(block_.data(), count);
    failed_ = !written;
    return written;
}

framework::Result<void> WavWriter::finalize() {
    if (!sink_) return framework::make_error("the file is closed");
    auto flushed = flush();
    // Runs even when the last block failed, so the handle and the descriptor are closed either
    // way; the flush error then takes precedence.
    auto finished = sink_->finish();
    sink_.reset();
    if (!flushed) return flushed;
    return finished;
}

void WavWriter::discard() {
    if (sink_) sink_->abandon();
    sink_.reset();
    // With nothing buffered, a later flush returns before it touches the sink, which is null now.
    used_ = 0;
}

WavCreated create_wav_file(const std::filesystem::path& path, uint32_t sample_rate) {
    // Checked before the file is created, so a missing library leaves no empty file behind.
    if (auto library = sndfile_library(); !library) return WavCreated{nullptr, WavCreateError{library.error_text(), false}};
    // O_EXCL: an earlier recording with the same name (a clock stepped back) is never truncated.
    // The user's voice is the user's alone.
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, framework::kPrivateFileMode);
    if (fd < 0) {
        int error = errno;
        return WavCreated{nullptr, WavCreateError{std::string(std::strerror(error)) + " (os error " +
                                                      std::to_string(error) + ")",
                                                  error == EEXIST}};
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(sample_rate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // SF_FALSE leaves the descriptor with the caller: libsndfile's close does not close it, so the
    // sink, or the failure path below, has to.
    SNDFILE* file = sndfile().open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        std::string reason = sndfile().strerror(nullptr);
        ::close(fd);
        // The start calls this under the audio lock, where nothing may throw.
        ::unlink(path.c_str());
        return WavCreated{nullptr, WavCreateError{reason, false}};
    }
    return WavCreated{std::make_unique<WavWriter>(std::make_unique<SndfileSink>(file, fd)), std::nullopt};
}

}  // namespace app_lib::audio
