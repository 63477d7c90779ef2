#pragma once

#include <QString>

#include <utility>
#include <variant>

// A failure with a message meant for the user; the front ends decide how to show it.
struct Failure {
    QString message;
};

// A value or the reason there is none. Core operations return this instead of throwing, so every
// caller has to look at the outcome.
template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Failure failure) : state_(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    const T& value() const { return std::get<T>(state_); }
    T& value() { return std::get<T>(state_); }
    const T* operator->() const { return &value(); }

    QString error() const { return ok() ? QString() : std::get<Failure>(state_).message; }

private:
    std::variant<T, Failure> state_;
};
