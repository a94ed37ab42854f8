#pragma once

#include <QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace test {

// Runs an awaitable (a task, a database job, ...) to its end in a nested event loop and
// gives back its result, rethrowing its exception: QCoro::waitFor drops exceptions and then
// waits for ever.
template<typename A>
auto await(A &&awaitable)
{
    using R = QCoro::detail::awaitable_return_type_t<std::remove_cvref_t<A>>;
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<std::remove_cvref_t<R>>> result{};
    auto local = std::forward<A>(awaitable);
    auto driver = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<R>)
                co_await std::move(local);
            else
                result.emplace(co_await std::move(local));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto task = driver();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<R>)
        return std::move(*result);
}

} // namespace test
