/*
 * Runs posted work on an asio thread pool kept behind Impl, so the header needs no asio; the
 * destructor joins the pool's threads.
 */
#include "worker_pool.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace framework {

struct WorkerPool::Impl {
    explicit Impl(unsigned threads) : pool(threads) {}
    asio::thread_pool pool;
};

WorkerPool::WorkerPool(unsigned threads) : impl_(std::make_unique<Impl>(threads)) {}

WorkerPool::~WorkerPool() { impl_->pool.join(); }

void WorkerPool::post(std::function<void()> work) { asio::post(impl_->pool, std::move(work)); }

}  // namespace framework
