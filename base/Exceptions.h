#pragma once
// The program's failures: one base carrying a short English message and an optional data map.

#include <map>
#include <stdexcept>
#include <string>

namespace base {

// A failure with a short English message; screens show the message, localised.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message, std::map<std::string, std::string> data = {})
        : std::runtime_error(message), _data(std::move(data)) {}

    // The message given at construction.
    std::string Message() const { return what(); }
    // Named details of the failure (for example "ErrorId"); empty when none were given.
    const std::map<std::string, std::string>& Data() const { return _data; }

private:
    std::map<std::string, std::string> _data;
};

// An argument outside what the operation accepts.
class ArgumentException : public Exception {
public:
    using Exception::Exception;
};

// An operation that is not valid in the object's current state.
class InvalidOperationException : public Exception {
public:
    using Exception::Exception;
};

// A value read as a type it does not hold.
class InvalidCastException : public Exception {
public:
    using Exception::Exception;
};

// A kind of value or request the code does not handle.
class NotSupportedException : public Exception {
public:
    using Exception::Exception;
};

// Text that does not follow the format it claims.
class FormatException : public Exception {
public:
    using Exception::Exception;
};

// An operation ended because its cancellation token was cancelled.
class OperationCanceledException : public Exception {
public:
    OperationCanceledException() : Exception("The operation was canceled.") {}
    using Exception::Exception;
};

// A task ended by cancellation (a cancelled delay or wait).
class TaskCanceledException : public OperationCanceledException {
public:
    TaskCanceledException() : OperationCanceledException("A task was canceled.") {}
    using OperationCanceledException::OperationCanceledException;
};

}  // namespace base
