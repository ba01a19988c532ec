/*
 * Asks the single-instance service whether this copy holds the data folder, and answers no when
 * that service is absent.
 */
#include "recordings_owner.hpp"

#include "framework/services/single_instance/single_instance_service.hpp"

namespace app_lib {

bool holds_recordings_folder(const framework::ApplicationHandle& app) {
    auto* instance = app.service<framework::services::SingleInstanceService>();
    return instance && instance->holds_data_folder();
}

}  // namespace app_lib
