#pragma once

#include <QMetaObject>
#include <QObject>

#include <condition_variable>
#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace detail {

// An object of the awaiting thread, used to resume a coroutine there.
QObject *resumeContextOfThisThread();

template<typename R>
struct JobState
{
    std::mutex mutex;
    std::condition_variable finishedCondition;
    bool finished = false;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    QObject *waiterContext = nullptr;

    template<typename F>
    void complete(F &&produce)
    {
        try {
            if constexpr (std::is_void_v<R>)
                produce();
            else
                value.emplace(produce());
        } catch (...) {
            // Whatever the work threw is kept for the awaiting side: the job always ends,
            // and its waiter is always resumed.
            error = std::current_exception();
        }
        std::coroutine_handle<> toResume;
        QObject *context = nullptr;
        {
            std::lock_guard lock(mutex);
            finished = true;
            toResume = waiter;
            context = waiterContext;
        }
        finishedCondition.notify_all();
        if (toResume)
            QMetaObject::invokeMethod(context, [toResume] { toResume.resume(); }, Qt::QueuedConnection);
    }

    R take()
    {
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<R>)
            return std::move(*value);
    }
};

} // namespace detail

// The pending result of one store job. co_await it from the thread that owns an event
// loop (it resumes there, after the worker has finished); or block on it with wait() where
// no event loop runs (benchmarks, tools). A failing job rethrows its exception.
template<typename R>
class DatabaseJob
{
public:
    explicit DatabaseJob(std::shared_ptr<detail::JobState<R>> state)
        : m_state(std::move(state))
    {
    }

    bool await_ready() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->finished;
    }

    bool await_suspend(std::coroutine_handle<> handle)
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->finished)
            return false;
        m_state->waiter = handle;
        m_state->waiterContext = detail::resumeContextOfThisThread();
        return true;
    }

    R await_resume() { return m_state->take(); }

    R wait()
    {
        {
            std::unique_lock lock(m_state->mutex);
            m_state->finishedCondition.wait(lock, [this] { return m_state->finished; });
        }
        return m_state->take();
    }

private:
    std::shared_ptr<detail::JobState<R>> m_state;
};
