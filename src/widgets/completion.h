#pragma once

#include <QCoroTask>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace kit {

// A one-shot result that a callback side completes and a coroutine side awaits. Shared
// state, so either side may go first; completing twice keeps the first value.
template<typename T>
class Completion
{
public:
    Completion() : m_state(std::make_shared<State>()) {}

    void complete(T value) const
    {
        if (m_state->value)
            return;
        m_state->value.emplace(std::move(value));
        if (auto h = std::exchange(m_state->waiter, {}))
            h.resume();
    }
    bool isDone() const { return m_state->value.has_value(); }

    // Awaits the value. A completion never completed leaves the awaiting coroutine suspended.
    QCoro::Task<T> wait() const
    {
        auto state = m_state;
        co_await Awaiter{state};
        co_return std::move(*state->value);
    }

private:
    struct State
    {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };
    struct Awaiter
    {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
        void await_resume() const noexcept {}
    };
    std::shared_ptr<State> m_state;
};

} // namespace kit
