/*
 * Runs a preparation step on a worker thread and builds the widgets from its result on the thread
 * that calls take_layout(). The two sides share the result and two atomic flags; the worker writes
 * _done last, so a reader that sees it set also sees the other two.
 */
#include "app/main_layout_loader.hpp"

#include <exception>
#include <system_error>

namespace zorvik {

ThreadedLayoutLoader::ThreadedLayoutLoader(std::function<Prepared()> prepare,
                                           std::function<QWidget*(Prepared)> build)
    : _prepare(std::move(prepare)), _build(std::move(build)) {}

ThreadedLayoutLoader::~ThreadedLayoutLoader() {
    // The worker writes to this object's members, so destruction waits for it to end.
    if (_thread.joinable()) _thread.join();
}

QString ThreadedLayoutLoader::start() {
    if (_thread.joinable()) return QStringLiteral("already_started");
    try {
        _thread = std::thread([this] {
            try {
                _prepared = _prepare ? _prepare() : nullptr;
            } catch (...) {
                // An exception leaving a thread function would terminate the process, so it
                // becomes a failed load.
                _prepared = nullptr;
            }
            if (!_prepared) _failed.store(true, std::memory_order_release);
            _done.store(true, std::memory_order_release);
        });
    } catch (const std::system_error& error) {
        return QString::fromStdString(error.code().message());
    }
    return {};
}

MainLayoutLoader::Status ThreadedLayoutLoader::status() const {
    if (!_done.load(std::memory_order_acquire)) return Status::Loading;
    return _failed.load(std::memory_order_acquire) ? Status::Failed : Status::Loaded;
}

QWidget* ThreadedLayoutLoader::take_layout() {
    if (status() != Status::Loaded) return nullptr;
    if (_thread.joinable()) _thread.join();
    Prepared prepared = std::move(_prepared);
    if (!prepared || !_build) return nullptr;
    return _build(std::move(prepared));
}

}  // namespace zorvik
