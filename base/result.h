#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// What kind of thing went wrong, so that callers and tests decide on the kind and leave the
// message to the user.
enum class FailureKind {
    Invalid, // a text or value that cannot be read: a rate, a timecode, an option
    OutOfRange, // a value that reads but lies outside what can be counted
    Unreadable, // a file that cannot be opened or read
    Malformed, // a file whose content is broken or not what its kind promises
    Unsupported, // a clip or value the operation has no rule for
    ToolFailed, // an outside program that did not start, did not end, or failed
    WriteFailed, // a file or folder that cannot be written
    Network, // a download that did not arrive
    Refused, // the user's data or choices rule the operation out
    MixedRates, // one frame rate is needed and the clips run at several: the front end says how to choose one
};

// A failure with a message meant for the user; the front ends decide how to show it.
struct Failure {
    FailureKind kind = FailureKind::Invalid;
    QString message;
};

// A value or the reason there is none. Core operations return this instead of throwing, so every
// caller has to look at the outcome.
template <class T> class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Failure failure) : state_(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    const T& value() const { return std::get<T>(state_); }
    T& value() { return std::get<T>(state_); }
    const T* operator->() const { return &value(); }
    const T& operator*() const { return value(); }

    // Only for a result that holds no value.
    const Failure& failure() const { return std::get<Failure>(state_); }
    QString error() const { return ok() ? QString() : failure().message; }
    FailureKind errorKind() const { return failure().kind; }

private:
    std::variant<T, Failure> state_;
};

// The outcome of an operation that gives no value: success, or the reason it failed.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)) {}

    bool ok() const { return !failure_.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only for a failed result.
    const Failure& failure() const { return *failure_; }
    QString error() const { return ok() ? QString() : failure_->message; }
    FailureKind errorKind() const { return failure_->kind; }

private:
    std::optional<Failure> failure_;
};
