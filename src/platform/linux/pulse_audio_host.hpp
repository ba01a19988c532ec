#pragma once
#include "platform/audio_host.hpp"

namespace platform::linux_backend {

// PulseAudio (also served by PipeWire): sources in the server's order with monitors left out,
// each advertising its native sample format, rate and channel count. Every query and every
// stream runs its own threaded main loop; a stream's callbacks run on that loop's thread.
class PulseAudioHost : public AudioHost {
public:
    std::shared_ptr<AudioDevice> default_input_device() override;
    framework::Result<std::vector<std::shared_ptr<AudioDevice>>> input_devices() override;
};

}  // namespace platform::linux_backend
