// Errors as values: an AppError carries its chain of context messages,
// outermost first; Result<T> holds either a value or an AppError and is
// shaped like std::expected so it can become one when the compiler allows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orv {

class AppError {
public:
    explicit AppError(std::string message) { chain_.push_back(std::move(message)); }

    // Wraps this error in an outer message: the new message becomes the
    // outermost link of the chain.
    AppError& context(std::string outer) & {
        chain_.insert(chain_.begin(), std::move(outer));
        return *this;
    }
    AppError&& context(std::string outer) && {
        chain_.insert(chain_.begin(), std::move(outer));
        return std::move(*this);
    }

    const std::vector<std::string>& chain() const noexcept { return chain_; }
    const std::string& message() const noexcept { return chain_.front(); }

    // The form shown to the user: every message joined by ": ".
    std::string to_string() const {
        std::string text;
        for (const auto& link : chain_) {
            if (&link != &chain_.front()) text += ": ";
            text += link;
        }
        return text;
    }

    friend bool operator==(const AppError&, const AppError&) = default;

private:
    std::vector<std::string> chain_;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(AppError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    AppError& error() & { return std::get<1>(state_); }
    const AppError& error() const& { return std::get<1>(state_); }
    AppError&& error() && { return std::get<1>(std::move(state_)); }

    // Adds an outer message when this holds an error; a value passes through.
    Result context(std::string outer) && {
        if (!has_value()) std::get<1>(state_).context(std::move(outer));
        return std::move(*this);
    }

private:
    std::variant<T, AppError> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(AppError error) : error_(std::move(error)) {}

    bool has_value() const noexcept { return !error_.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }

    AppError& error() & { return *error_; }
    const AppError& error() const& { return *error_; }
    AppError&& error() && { return std::move(*error_); }

    Result context(std::string outer) && {
        if (error_) error_->context(std::move(outer));
        return std::move(*this);
    }

private:
    std::optional<AppError> error_;
};

using Status = Result<void>;

// An error whose message stands over a cause: "message: cause...".
inline AppError error_with_cause(std::string message, AppError cause) {
    return std::move(cause).context(std::move(message));
}

}  // namespace orv
