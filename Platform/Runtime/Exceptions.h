#pragma once
// The class library's exception types. Every one derives from Runtime::Exception, the
// general exception, which derives from std::exception.
#include <exception>
#include <string>

namespace Runtime {

// The general exception: carries a message text.
class Exception : public std::exception {
public:
    explicit Exception(std::string message = {}) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

// A required argument was missing; ParamName() may be empty.
class ArgumentNullException : public Exception {
public:
    explicit ArgumentNullException(std::string paramName = {}, std::string message = {})
        : Exception(message.empty() ? DefaultText(paramName) : std::move(message)),
          paramName_(std::move(paramName)) {}
    const std::string& ParamName() const noexcept { return paramName_; }

private:
    static std::string DefaultText(const std::string& paramName) {
        return paramName.empty() ? "Value cannot be null."
                                 : "Value cannot be null. (Parameter '" + paramName + "')";
    }
    std::string paramName_;
};

// An argument had a value outside what the call accepts.
class ArgumentException : public Exception {
public:
    using Exception::Exception;
};

// An argument lay outside its allowed range.
class ArgumentOutOfRangeException : public ArgumentException {
public:
    using ArgumentException::ArgumentException;
};

// The call is not valid in the object's current state.
class InvalidOperationException : public Exception {
public:
    using Exception::Exception;
};

// An object was not of the type it was taken as.
class InvalidCastException : public Exception {
public:
    using Exception::Exception;
};

// A key was not present in a table.
class KeyNotFoundException : public Exception {
public:
    using Exception::Exception;
};

// A key was added to a table that already held it.
class DuplicateKeyException : public ArgumentException {
public:
    using ArgumentException::ArgumentException;
};

// The operation has no implementation.
class NotImplementedException : public Exception {
public:
    using Exception::Exception;
};

// The object does not support the operation (a read on a write-only stream, for instance).
class NotSupportedException : public Exception {
public:
    using Exception::Exception;
};

// A composite format text or a number text was malformed.
class FormatException : public Exception {
public:
    using Exception::Exception;
};

// A file or stream operation failed.
class IOException : public Exception {
public:
    using Exception::Exception;
};

// A file to open does not exist.
class FileNotFoundException : public IOException {
public:
    using IOException::IOException;
};

// The object was used after it was closed or destroyed.
class ObjectDisposedException : public InvalidOperationException {
public:
    using InvalidOperationException::InvalidOperationException;
};

// The message of a captured exception ("unknown exception" for one that is no std::exception).
inline std::string ErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace Runtime
