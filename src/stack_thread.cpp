#include "stack_thread.hpp"

#include <pthread.h>

#include <cstring>

namespace app_lib {

namespace {

void* run_work(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

}  // namespace

framework::Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    if (int failed = pthread_attr_init(&attributes)) return framework::make_error(std::strerror(failed));
    int failed = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread{};
    if (!failed) failed = pthread_create(&thread, &attributes, run_work, const_cast<std::function<void()>*>(&work));
    pthread_attr_destroy(&attributes);
    if (failed) return framework::make_error(std::strerror(failed));
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace app_lib
