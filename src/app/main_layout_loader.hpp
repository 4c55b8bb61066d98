#pragma once

#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace zorvik {

// Loads the app's main layout while the splash shows. Preparing (whatever needs no widgets, such
// as reading the stories folder) runs on a background thread; the widgets themselves are made on
// the UI thread, as Qt requires, once preparing has finished.
class MainLayoutLoader {
  public:
    enum class Status { Loading, Loaded, Failed };

    virtual ~MainLayoutLoader() = default;
    // Starts the load; an empty result means it started, otherwise the error code.
    virtual QString start() = 0;
    virtual Status status() const = 0;
    // The main layout, made on the UI thread after Loaded; null when it gave no usable layout.
    virtual QWidget* take_layout() = 0;
};

// The app's loader: `prepare` runs on its own thread and hands its result to `build`, which runs
// on the UI thread. A null result of either counts as a failed load.
class ThreadedLayoutLoader final : public MainLayoutLoader {
  public:
    using Prepared = std::shared_ptr<void>;
    ThreadedLayoutLoader(std::function<Prepared()> prepare, std::function<QWidget*(Prepared)> build);
    ~ThreadedLayoutLoader() override;

    QString start() override;
    Status status() const override;
    QWidget* take_layout() override;

  private:
    std::function<Prepared()> _prepare;
    std::function<QWidget*(Prepared)> _build;
    Prepared _prepared;  // written by the thread before _done is set
    std::atomic<bool> _done{false};
    std::atomic<bool> _failed{false};
    std::thread _thread;
};

}  // namespace zorvik
